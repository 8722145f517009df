#include "core/forms/waitwindowadapter.h"

#include "ui/dialogwarten.h"

namespace kivo {

TWaitWindowAdapter::TWaitWindowAdapter(TfrmWarten *Window) : FWindow(Window) {}

TWaitWindowAdapter::~TWaitWindowAdapter()
{
    delete FOwn;
}

void TWaitWindowAdapter::ShowWait(const QString &Text)
{
    TfrmWarten *w = FWindow;
    if (!w) {
        if (!FOwn)
            FOwn = new TfrmWarten;
        w = FOwn;
    }
    w->ShowInfo(Text); // shows and paints at once
}

void TWaitWindowAdapter::CloseWait()
{
    if (FWindow)
        FWindow->close();
    if (FOwn) {
        delete FOwn;
        FOwn = nullptr;
    }
}

} // namespace kivo
