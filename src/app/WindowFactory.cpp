/*
 * Turns the window class name held by a menu command into a newly created dialog. A static table
 * maps each implemented class name to a lambda that constructs that window with the given parent.
 * A name missing from the table gets a PlaceholderWindow carrying the command's caption, and
 * isEmptyWindow decides which form of placeholder it is. The dialog is returned to the caller,
 * which runs it and destroys it afterwards, as openOperation of the main window does.
 */
#include "app/WindowFactory.h"

#include "billing/ui/FTarOdKU.h"
#include "billing/ui/ReeSFBU.h"
#include "billing/ui/ReeSFInU.h"
#include "billing/ui/ReeSFU.h"
#include "billing/ui/ReesUchU.h"
#include "checks/ui/DoublStU.h"
#include "checks/ui/PrOshBU.h"
#include "checks/ui/PrOshU.h"
#include "db/ui/IndeU.h"
#include "directories/ui/DirectoryWindow.h"
#include "directories/ui/ReferenceWindows.h"
#include "directories/ui/RegStU.h"
#include "directories/ui/SpSpezU.h"
#include "directories/ui/SpUslBU.h"
#include "directories/ui/SpUslPlU.h"
#include "directories/ui/SpUslU.h"
#include "directories/ui/SpUslVeU.h"
#include "directories/ui/SpZastrU.h"
#include "entry/ui/VV_ONKOU.h"
#include "entry/ui/VvStU.h"
#include "exports/ui/VigrBU.h"
#include "exports/ui/VigrU.h"
#include "registers/ui/ReesUslRU.h"
#include "registers/ui/ReesUslU.h"
#include "registers/ui/ReesUslbU.h"
#include "review/ui/PrArxU.h"
#include "review/ui/PrStU.h"
#include "rmis/ui/Rod_ERMISU.h"
#include "rmis/ui/Udl_XMLU.h"
#include "rmis/ui/XMLU.h"
#include "service/ui/CopyU.h"
#include "service/ui/DobStU.h"
#include "service/ui/IntakeU.h"
#include "service/ui/IvArxU.h"
#include "service/ui/OutArxU.h"
#include "service/ui/VostU.h"
#include "stats/ui/KoefU.h"
#include "widgets/OperationWindow.h"

#include <functional>

namespace {

using Creator = std::function<QDialog *(QWidget *)>;

// Built on the first call and kept for the rest of the program. A key must match the window string
// of the menu table exactly; a misspelt key or menu entry does not fail, it just opens a
// placeholder instead of the real window.
const QHash<QString, Creator> &creators()
{
    // Each lambda captures nothing and only calls new with the parent, so no operation window
    // exists until its command is opened. Adding an operation takes one include above and one line
    // here under the class name the menu uses.
    static const QHash<QString, Creator> all = {
        { QStringLiteral("TFInde"), [](QWidget *p) { return new TFInde(p); } },
        { QStringLiteral("TFReeSF"), [](QWidget *p) { return new TFReeSF(p); } },
        { QStringLiteral("TFReeSFIn"), [](QWidget *p) { return new TFReeSFIn(p); } },
        { QStringLiteral("TFReeSFB"), [](QWidget *p) { return new TFReeSFB(p); } },
        { QStringLiteral("TFReesUch"), [](QWidget *p) { return new TFReesUch(p); } },
        { QStringLiteral("TFReesUsl"), [](QWidget *p) { return new TFReesUsl(p); } },
        { QStringLiteral("TFReesUslB"), [](QWidget *p) { return new TFReesUslB(p); } },
        { QStringLiteral("TFReesUslR"), [](QWidget *p) { return new TFReesUslR(p); } },
        { QStringLiteral("TFIvArx"), [](QWidget *p) { return new TFIvArx(p); } },
        { QStringLiteral("TFOutArx"), [](QWidget *p) { return new TFOutArx(p); } },
        { QStringLiteral("TFCopy"), [](QWidget *p) { return new TFCopy(p); } },
        { QStringLiteral("TFVost"), [](QWidget *p) { return new TFVost(p); } },
        { QStringLiteral("TFDobSt"), [](QWidget *p) { return new TFDobSt(p); } },
        { QStringLiteral("TFPIden"), [](QWidget *p) { return new TFPIden(p); } },
        { QStringLiteral("TFPr_MEK"), [](QWidget *p) { return new TFPr_MEK(p); } },
        { QStringLiteral("TFZ_pol_polic"), [](QWidget *p) { return new TFZ_pol_polic(p); } },
        { QStringLiteral("TFReg"), [](QWidget *p) { return new TFReg(p); } },
        { QStringLiteral("TFKoef"), [](QWidget *p) { return new TFKoef(p); } },
        { QStringLiteral("TFFTarOdK"), [](QWidget *p) { return new TFFTarOdK(p); } },
        { QStringLiteral("TFVV_ONKO"), [](QWidget *p) { return new TFVV_ONKO(p); } },
        { QStringLiteral("TFPrOsh"), [](QWidget *p) { return new TFPrOsh(p); } },
        { QStringLiteral("TFPrOshB"), [](QWidget *p) { return new TFPrOshB(p); } },
        { QStringLiteral("TFPrOshDr"), [](QWidget *p) { return new TFPrOshDr(p); } },
        { QStringLiteral("TFDoublSt"), [](QWidget *p) { return new TFDoublSt(p); } },
        { QStringLiteral("TFVvSt"), [](QWidget *p) { return new TFVvSt(p); } },
        { QStringLiteral("TFPrSt"), [](QWidget *p) { return new TFPrSt(p); } },
        { QStringLiteral("TFPrArx"), [](QWidget *p) { return new TFPrArx(p); } },
        { QStringLiteral("TFVigr"), [](QWidget *p) { return new TFVigr(p); } },
        { QStringLiteral("TFVigrB"), [](QWidget *p) { return new TFVigrB(p); } },
        { QStringLiteral("TFVigrNOMS"), [](QWidget *p) { return new TFVigrNOMS(p); } },
        { QStringLiteral("TFVigrVse"), [](QWidget *p) { return new TFVigrVse(p); } },
        { QStringLiteral("TFXML"), [](QWidget *p) { return new TFXML(p); } },
        { QStringLiteral("TFUdl_XML"), [](QWidget *p) { return new TFUdl_XML(p); } },
        { QStringLiteral("TFRod_ERMIS"), [](QWidget *p) { return new TFRod_ERMIS(p); } },
        { QStringLiteral("TFSpUsl"), [](QWidget *p) { return new TFSpUsl(p); } },
        { QStringLiteral("TFSpUslB"), [](QWidget *p) { return new TFSpUslB(p); } },
        { QStringLiteral("TFSpUslPl"), [](QWidget *p) { return new TFSpUslPl(p); } },
        { QStringLiteral("TFSpUslVe"), [](QWidget *p) { return new TFSpUslVe(p); } },
        { QStringLiteral("TFSpZastr"), [](QWidget *p) { return new TFSpZastr(p); } },
        { QStringLiteral("TFSpSpez"), [](QWidget *p) { return new TFSpSpez(p); } },
        { QStringLiteral("TFStrCom"), [](QWidget *p) { return new TFStrCom(p); } },
        { QStringLiteral("TFUch"), [](QWidget *p) { return new TFUch(p); } },
        { QStringLiteral("TFDLpu"), [](QWidget *p) { return new TFDLpu(p); } },
        { QStringLiteral("TFDStrax"), [](QWidget *p) { return new TFDStrax(p); } },
        { QStringLiteral("TFParernt"), [](QWidget *p) { return new TFParernt(p); } },
        { QStringLiteral("TFM_work"), [](QWidget *p) { return new TFM_work(p); } },
        { QStringLiteral("TFPeriod"), [](QWidget *p) { return new TFPeriod(p); } },
        { QStringLiteral("TFSp_okf"), [](QWidget *p) { return new TFSp_okf(p); } },
        { QStringLiteral("TFSp_pere"), [](QWidget *p) { return new TFSp_pere(p); } },
        { QStringLiteral("TFNPD_Fin"), [](QWidget *p) { return new TFNPD_Fin(p); } },
        { QStringLiteral("TSp_MES_Mod"), [](QWidget *p) { return new TSp_MES_Mod(p); } },
        { QStringLiteral("TFTar_NE"), [](QWidget *p) { return new TFTar_NE(p); } },
        { QStringLiteral("TFSpPolz"), [](QWidget *p) { return new TFSpPolz(p); } },
        { QStringLiteral("TFSpPraz"), [](QWidget *p) { return new TFSpPraz(p); } },
        { QStringLiteral("TFRegSt"), [](QWidget *p) { return new TFRegSt(p); } },
        { QStringLiteral("TFSpNerP"), [](QWidget *p) { return new TFSpNerP(p); } },
        { QStringLiteral("TFSpRabot"), [](QWidget *p) { return new TFSpRabot(p); } },
        { QStringLiteral("TFSpVr"), [](QWidget *p) { return new TFSpVr(p); } },
        { QStringLiteral("TFSpMES"), [](QWidget *p) { return new TFSpMES(p); } },
        { QStringLiteral("TFNoz"), [](QWidget *p) { return new TFNoz(p); } },
        { QStringLiteral("TFLPU"), [](QWidget *p) { return new TFLPU(p); } },
        { QStringLiteral("TFSpLic"), [](QWidget *p) { return new TFSpLic(p); } },
        { QStringLiteral("TFSp_st_obr"), [](QWidget *p) { return new TFSp_st_obr(p); } },
        { QStringLiteral("TFSpTarFed"), [](QWidget *p) { return new TFSpTarFed(p); } },
        { QStringLiteral("TFUsl_n"), [](QWidget *p) { return new TFUsl_n(p); } },
    };
    return all;
}

// Windows that hold nothing but their caption.
bool isEmptyWindow(const QString &windowClass)
{
    // These three class names get a placeholder built with true; every other unknown name,
    // including an empty one, gets it built with false.
    return windowClass == QLatin1String("TFOBn_B") || windowClass == QLatin1String("TFReestr_XML")
        || windowClass == QLatin1String("TFW_Sr_p");
}

} // namespace

// The caption is used only for placeholders; a registered window is constructed from its parent
// alone and sets up its own contents.
QDialog *createOperationWindow(const QString &windowClass, const QString &caption, QWidget *parent)
{
    // creators() hands back the same static table on every call, so the iterator from find may be
    // compared with end() taken from a second call.
    const auto it = creators().find(windowClass);
    // Lookup is by exact, case-sensitive string, with no trimming of the name.
    if (it != creators().end())
        return it.value()(parent);
    // Neither branch returns null: a name without a creator still gets a window the caller can run
    // and destroy like any other.
    return new PlaceholderWindow(caption, isEmptyWindow(windowClass), parent);
}
