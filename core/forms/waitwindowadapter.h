#pragma once
// The widget side of the data module's wait window: TfrmWarten behind IKIVOWaitWindow (core/iwaitwindow.h).

#include "core/iwaitwindow.h"

#include <QPointer>

namespace kivo {

class TfrmWarten;

// Shows the given wait window, or one of its own while none is given (made on the first step, closed after it).
class TWaitWindowAdapter : public IKIVOWaitWindow
{
public:
    explicit TWaitWindowAdapter(TfrmWarten *Window = nullptr);
    ~TWaitWindowAdapter() override;
    void SetWindow(TfrmWarten *Window) { FWindow = Window; }

    void ShowWait(const QString &Text) override;
    void CloseWait() override;

private:
    QPointer<TfrmWarten> FWindow;
    TfrmWarten *FOwn = nullptr;
};

} // namespace kivo
