#pragma once
// TKIVOPageControl: the till's page control under the plug-in's name. HideAllTabs hides every tab (the form
// switches pages itself); ClientBorderWidth is the inner margin of the pages (4 and below let them fill it).
#include <QTabWidget>

namespace kivo::find {

class TKIVOPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TKIVOPageControl(QWidget *parent = nullptr);

    bool HideAllTabs() const { return FHideAllTabs; }
    void SetHideAllTabs(bool value);
    int ClientBorderWidth() const { return FClientBorderWidth; }
    void SetClientBorderWidth(int value);

protected:
    void tabInserted(int index) override;

private:
    void Apply();

    bool FHideAllTabs = false;
    int FClientBorderWidth = 4;
};

} // namespace kivo::find
