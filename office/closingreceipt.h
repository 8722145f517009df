#pragma once
// The receipt printer's protocol file of a closing, as the manager pages write it (the closing page after a Z
// closing, the journal's reprint of one).

#include <QtGlobal>

namespace kivo {

class TDM1;
class TTillSettings;
class IKIVOReceiptHost;

// Writes the receipt printer's protocol file of closing ClosingId through Host, or through a TDMReceiptHost of DM
// and Settings (the driver the settings name) when none is given. False when it was not written in full; the user
// has been told why, and the caller must send no protocol file then, so that an older one never goes out in its
// place.
bool WriteClosingReceipt(TDM1 &DM, TTillSettings &Settings, IKIVOReceiptHost *Host, qint32 ClosingId);

} // namespace kivo
