#pragma once

#include "platform/Dbf.h"

#include <QString>
#include <memory>

class Config;
class TableSet;

// The folders and table sets of the RMIS form "Принять XML-файл из РМИС".
namespace RmisWorkFolder {

// The XML work folder: IBDBase + "XML"; its set holds the transfer tables of
// the register builder and the format check, licen, ffiov, fys and temp_xml.
QString xmlFolder(const Config &config);
// The RMIS transfer folder: RBDIR + "Из_ЕРМИС".
QString transferFolder(const Config &config);

// What opening the form prepares, once per opening: the missing folders made;
// licen of the clinic database copied into the XML work folder's set and ffiov
// into the transfer folder's set; fys and the transfer tables of the XML work
// folder (with ffiov and their indexes) made anew, empty. The clinic database
// may be on a server; the other sets are files, made when missing.
void prepare(const Config &config, TableSet &clinic);

// The set of the XML work folder, as prepare() left it.
std::unique_ptr<TableSet> openXmlSet(const Config &config);

// A reference file of the XML work folder, the dBASE file "<name>.dbf"
// (isx_rz, sp_terr, sp_new, kladr, street, cel_pos), in the code page its
// language byte names (866 when it names none). A missing one is the Error
// "Нет файла <path>".
DbfTable openReference(const Config &config, const QString &name);

} // namespace RmisWorkFolder
