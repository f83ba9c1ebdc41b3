#include "db/Catalogue.h"

namespace Catalogue {

QList<TableLayout> billingWorkTables()
{
    return {};
}

} // namespace Catalogue
