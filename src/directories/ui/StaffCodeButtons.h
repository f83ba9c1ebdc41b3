#pragma once

class Config;
class QWidget;

// The two buttons of the doctors directory that keep the staff's RMIS codes.
// Each picks its file in a dialog starting in the program's folder, changes
// the codes in one transaction and returns true when it ran, so that the
// window refreshes its grid; a cancelled dialog or a failure (shown in a
// message box with its text) returns false and changes nothing.
namespace StaffCodeButtons {

// "Загрузить коды из РМИСа" (hint "Загрузка идет по СНИЛСу врача"): "e*.xml".
bool loadCodes(QWidget *window, const Config &config);
// "Перекодировать коды ЕРМИС" (hint "Перекодирует заполненные коды ЕРМИС"):
// "emp_list_convert*.xml".
bool recodeCodes(QWidget *window, const Config &config);

} // namespace StaffCodeButtons
