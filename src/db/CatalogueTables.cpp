#include "db/Catalogue.h"

namespace Catalogue {

QList<TableLayout> buildTables()
{
    return {};
}

} // namespace Catalogue
