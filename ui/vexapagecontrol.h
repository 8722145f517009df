#pragma once
// TVEXAPageControl: pages with tabs that a form can hide all at once (a wizard-like form switches pages itself).
#include <QTabWidget>

namespace kivo {

class TVEXAPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TVEXAPageControl(QWidget *parent = nullptr);

    // True hides every tab; the current page stays and the tab row takes no focus. A tab hidden this way stays
    // hidden when the flag is cleared again (show it with setTabVisible).
    bool HideAllTabs() const { return FHideAllTabs; }
    void SetHideAllTabs(bool value);

    // Inner margin of the pages; 4 and below let the pages fill the control.
    int ClientBorderWidth() const { return FClientBorderWidth; }
    void SetClientBorderWidth(int value);

protected:
    void tabInserted(int index) override;

private:
    void ApplyTabs();
    void ApplyBorder();

    bool FHideAllTabs = false;
    int FClientBorderWidth = 4;
};

} // namespace kivo
