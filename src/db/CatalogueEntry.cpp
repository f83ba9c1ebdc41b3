#include "db/Catalogue.h"

namespace Catalogue {

QList<TableLayout> entryWorkTables()
{
    return {};
}

} // namespace Catalogue
