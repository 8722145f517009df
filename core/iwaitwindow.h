#pragma once
// The wait window (TfrmWarten) as the non-visual code sees it: a text while a long step runs on the user-interface
// thread. The widget side implements it (core/forms/waitwindowadapter.h); tests fake it. Without one nothing is
// shown.

#include <QString>

namespace kivo {

class IKIVOWaitWindow
{
public:
    virtual ~IKIVOWaitWindow() = default;
    // Shows the text in lblInfo and lets the window paint before the step goes on.
    virtual void ShowWait(const QString &Text) = 0;
    // Closes the window (also after a failed step).
    virtual void CloseWait() = 0;
};

// Shows the wait window for one step and closes it when the step ends, also by an exception.
class TKIVOWaitScope
{
public:
    TKIVOWaitScope(IKIVOWaitWindow *Window, const QString &Text) : FWindow(Window)
    {
        if (FWindow)
            FWindow->ShowWait(Text);
    }
    ~TKIVOWaitScope()
    {
        if (FWindow)
            FWindow->CloseWait();
    }
    TKIVOWaitScope(const TKIVOWaitScope &) = delete;
    TKIVOWaitScope &operator=(const TKIVOWaitScope &) = delete;

private:
    IKIVOWaitWindow *FWindow;
};

} // namespace kivo
