#pragma once
// The cash office's pages as the sales window's manager page shows them (core/forms/ikivomanagerhost.h). The
// program hands MakeManagerPage to TfrmMain::MakeManagerModule; a kind with no page here answers nullptr.
#include "core/forms/ikivomanagerhost.h"

#include <memory>

namespace kivo {

class TDM1;

std::unique_ptr<IKIVOManagerModule> MakeManagerPage(TDM1 &DataModule, IKIVOManagerHost &Host, TManagerModul Kind);

} // namespace kivo
