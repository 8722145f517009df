// TDM1: the data module's shared receipt-hash and chain object.
#include "core/dm1.h"
#include "core/kivochain.h"

namespace kivo {

void TDM1::ClassInstance()
{
    if (!HashClass)
        HashClass = std::make_shared<TKIVOJournalHash>(&Connection);
}

} // namespace kivo
