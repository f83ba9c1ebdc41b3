/*
 * Checks the layout of an RMIS package's personal-data and case files, and stores the persons of
 * the personal-data file in stat of the XML work folder. checkPackageFormat reads the clinic's
 * Mkod and OGRN, takes the package in and runs one FormatChecker on its files. The checker runs
 * the personal-data file first, then the case file, each through checkFile with its own steps.
 * Messages collect in one list in the order found. A missing element that a file cannot go on
 * without ends that file's steps through StopFile; a read failure ends them through
 * UnreadableFile.
 */
#include "rmis/FormatCheck.h"

#include "db/ClinicDatabase.h"
#include "platform/Error.h"
#include "platform/Feedback.h"
#include "platform/TableSet.h"
#include "platform/XmlRecordReader.h"
#include "rmis/CaseValues.h"
#include "rmis/PackageIntake.h"
#include "rmis/RmisWorkFolder.h"

#include <QFileInfo>

namespace {

// Compared as exact text with ZGLV/VERSION, so "2.10" or " 2.1" counts as a different version.
const QString layoutVersion = QStringLiteral("2.1");

// The file cannot be read as XML: it is missing, malformed or undecodable.
struct UnreadableFile
{
};

// A file's steps stop here: an element they cannot go on without is missing.
struct StopFile
{
};

class FormatChecker
{
public:
    FormatChecker(TableSet &xml, const QString &mkod, const QString &ogrn, Feedback &feedback)
        : m_xml(xml)
        , m_mkod(mkod)
        , m_ogrn(ogrn)
        , m_feedback(feedback)
    {
    }

    QStringList run(const PackageFiles &files)
    {
        // Set before either file is checked, because the personal-data file's header compares its
        // FILENAME1 with this name.
        m_caseFileName = QFileInfo(files.caseFile).fileName();
        m_feedback.setPhase(QStringLiteral("Проверка файла пациентов"));
        checkFile(files.personsFile, QStringLiteral("PERS"), [this](XmlRecordReader &r) { checkPersons(r); });
        m_feedback.setPhase(QStringLiteral("Проверка файла случаев"));
        checkFile(files.caseFile, QStringLiteral("ZAP"), [this](XmlRecordReader &r) { checkCases(r); });
        return m_messages;
    }

private:
    // A file's steps, its persons written in one transaction: a file found
    // unreadable on the way gives only "Ошибка открытия файла!" and no persons,
    // as a file that does not open at all.
    void checkFile(
        const QString &path, const QString &record, const std::function<void(XmlRecordReader &)> &steps)
    {
        // Messages already in the list belong to an earlier file and are kept when this file turns
        // out unreadable; only this file's own messages are dropped.
        const qsizetype before = m_messages.size();
        WriteTransaction tx(m_xml);
        try {
            std::unique_ptr<XmlRecordReader> reader;
            try {
                // A file that does not open gives the same single message as a file that breaks
                // partway through reading.
                reader = std::make_unique<XmlRecordReader>(path, record);
            } catch (const Error &) {
                throw UnreadableFile();
            }
            m_fileName = QFileInfo(path).fileName();
            checkEncoding(*reader);
            steps(*reader);
        } catch (const StopFile &) {
        } catch (const UnreadableFile &) {
            m_messages.resize(before);
            m_messages << QStringLiteral("Ошибка открытия файла!");
            return; // the transaction rolls back
        }
        // Also reached after StopFile: the messages stay, and the persons written before the stop
        // are committed.
        tx.commit();
    }

    const XmlNode *next(XmlRecordReader &reader)
    {
        // Checked before every record, so cancelling takes effect between records.
        m_feedback.throwIfCancelled();
        m_feedback.setProgress(reader.bytesRead(), reader.fileSize());
        try {
            // A parse error in the middle of the file makes the whole file unreadable, even after
            // records have already been checked.
            return reader.next();
        } catch (const Error &) {
            throw UnreadableFile();
        }
    }

    void checkEncoding(const XmlRecordReader &reader)
    {
        const QString declared = reader.declaredEncoding();
        // Letter case is ignored, so "WINDOWS-1251" passes; any other name is only reported, and
        // the checks go on.
        if (declared.toLower() != QLatin1String("windows-1251"))
            m_messages << QStringLiteral("Неверная кодировка файла - %1!").arg(declared);
    }

    const XmlNode &required(const XmlNode *node, const QString &name)
    {
        // Used for elements that the later steps dereference. Throwing StopFile keeps this message
        // and ends the current file's steps.
        if (!node) {
            m_messages << QStringLiteral("Нет обязательного элемента %1 в файле %2!").arg(name, m_fileName);
            throw StopFile();
        }
        return *node;
    }

    void missing(const XmlNode *parent, const char16_t *name, const QString &message)
    {
        // A missing parent counts as a missing child, so an absent SCHET reports every element
        // asked for.
        if (!parent || !parent->child(name))
            m_messages << message.arg(QStringView(name));
    }

    // ZGLV: VERSION, DATA, FILENAME; FILENAME1 of the personal-data file.
    void checkHeader(const XmlRecordReader &reader, bool personsFile)
    {
        const XmlNode &zglv = required(reader.header().child(u"ZGLV"), QStringLiteral("ZGLV"));
        const QString header = QStringLiteral("Не заполнен обязательный элемент заголовка - %1!");
        // A wrong version gives three messages, the text framed by two "!!!!" lines, and the
        // checks go on.
        if (const XmlNode *version = zglv.child(u"VERSION")) {
            if (version->text() != layoutVersion)
                m_messages << QStringLiteral("!!!!")
                           << QStringLiteral("Версией взаимодействия отлична от 2.1")
                           << QStringLiteral("!!!!");
        } else {
            m_messages << header.arg(QStringLiteral("VERSION"));
        }
        missing(&zglv, u"DATA", header);
        missing(&zglv, u"FILENAME", header);
        if (!personsFile)
            return;
        if (const XmlNode *caseFile = zglv.child(u"FILENAME1")) {
            // Exact comparison, letter case included: FILENAME1 "H123" matches only a case file
            // named "H123.xml".
            if (caseFile->text() + QStringLiteral(".xml") != m_caseFileName)
                m_messages << QStringLiteral("Неверное имя файла - %1!").arg(caseFile->text());
        } else {
            m_messages << header.arg(QStringLiteral("FILENAME1"));
        }
    }

    void checkPersons(XmlRecordReader &reader)
    {
        checkHeader(reader, true);
        QSqlQuery insert = m_xml.prepare(QStringLiteral(
            R"(INSERT INTO "stat" ("Ogrn", "Fam", "Im", "Ot", "W", "Id_RMIS") VALUES (?, ?, ?, ?, ?, ?))"));
        while (const XmlNode *pers = next(reader)) {
            // "0" is stored as Id_RMIS when ID_PAC is missing or not given; the message then shows
            // whatever text the element had.
            QString id = QStringLiteral("0");
            if (pers->isGiven(u"ID_PAC"))
                id = patientKey(*pers);
            else
                m_messages << QStringLiteral("Нет идентификатора пациента - %1!").arg(pers->text(u"ID_PAC"));
            const QString w = pers->text(u"W");
            // W "1" or "2" maps to the sex letter; any other value is stored as an empty text.
            const QString sex = w == u"1" ? QStringLiteral("М") : w == u"2" ? QStringLiteral("Ж") : QString();
            const QVariantList values { Stored::text(m_ogrn, 15), Stored::text(pers->text(u"FAM"), 40),
                Stored::text(pers->text(u"IM"), 40), Stored::text(pers->text(u"OT"), 40), Stored::text(sex),
                Stored::text(id, 36) };
            // Positional binds in the column order of the INSERT: Ogrn, Fam, Im, Ot, W, Id_RMIS.
            for (int i = 0; i < values.size(); ++i)
                insert.bindValue(i, values[i]);
            TableSet::run(insert);
        }
    }

    void checkAccount(const XmlNode *schet)
    {
        const QString account = QStringLiteral("Не заполнен обязательный элемент счета - %1!");
        for (const char16_t *name : { u"CODE", u"CODE_MO", u"YEAR", u"NSCHET", u"DSCHET", u"SUMMAV" })
            missing(schet, name, account);
        // MONTH must be given, not merely present as the other elements must be.
        if (!schet || !schet->isGiven(u"MONTH"))
            m_messages << account.arg(QStringLiteral("MONTH"));
        else
            schet->integer(u"MONTH", 0); // a given month must be a number
        // Compared trimmed, and only when CODE_MO exists, so a missing CODE_MO is reported once,
        // by the loop above.
        if (schet && schet->child(u"CODE_MO") && schet->trimmedText(u"CODE_MO") != m_mkod)
            m_messages << QStringLiteral("CODE_MO не вашего ЛПУ !");
    }

    void checkPatient(const XmlNode &pacient)
    {
        const QString record = QStringLiteral("Не заполнен обязательный элемент записи - %1!");
        // Tells a missing element apart from one that is present but not given. The first gets the
        // record message with the element's name; the second gets its own message with the
        // element's text.
        const auto given = [&](const char16_t *name, const QString &notGiven) {
            const XmlNode *element = pacient.child(name);
            if (!element)
                m_messages << record.arg(QStringView(name));
            else if (!isGiven(element->text()))
                m_messages << notGiven.arg(element->text());
        };
        given(u"ID_PAC", QStringLiteral("Нет идентификатора пациента - %1!"));
        given(u"VPOLIS", QStringLiteral("Нет типа полиса - %1!"));
        given(u"NPOLIS", QStringLiteral("Нет полиса - %1!"));
        // NOVOR only has to exist; an empty NOVOR passes.
        missing(&pacient, u"NOVOR", record);
    }

    void checkCases(XmlRecordReader &reader)
    {
        checkHeader(reader, false);
        // A missing SCHET does not stop the file: checkAccount then reports each of its elements.
        checkAccount(reader.header().child(u"SCHET"));
        const QString record = QStringLiteral("Не заполнен обязательный элемент записи - %1!");
        while (const XmlNode *zap = next(reader)) {
            missing(zap, u"N_ZAP", record);
            missing(zap, u"PR_NOV", record);
            // A ZAP without PACIENT ends the whole case file's steps, not just that record.
            checkPatient(required(zap->child(u"PACIENT"), QStringLiteral("PACIENT")));
            const QList<const XmlNode *> cases = zap->repeated(u"SLUCH");
            // value(0) is null for a record without SLUCH, so required stops the file. Otherwise
            // every SLUCH of the record is checked, not only the first.
            required(cases.value(0), QStringLiteral("SLUCH"));
            for (const XmlNode *sluch : cases) {
                for (const char16_t *name :
                    { u"IDCASE", u"USL_OK", u"VIDPOM", u"FOR_POM", u"LPU", u"PROFIL", u"DET", u"NHISTORY" })
                    missing(sluch, name, record);
            }
        }
    }

    TableSet &m_xml;
    const QString m_mkod;
    const QString m_ogrn;
    Feedback &m_feedback;
    QString m_caseFileName;
    QString m_fileName;
    QStringList m_messages;
};

} // namespace

QStringList checkPackageFormat(
    const Config &config, TableSet &clinic, const QString &packagePath, Feedback &feedback)
{
    // Read before the intake. The checker compares CODE_MO with Mkod and stores OGRN with every
    // person.
    const QString mkod = Stored::toText(ClinicDatabase::clinicField(clinic, QStringLiteral("Mkod")));
    const QString ogrn = Stored::toText(ClinicDatabase::clinicField(clinic, QStringLiteral("OGRN")));
    const std::unique_ptr<TableSet> xml = RmisWorkFolder::openXmlSet(config);
    QStringList messages;
    takeInPackage(packagePath, feedback,
        [&](const PackageFiles &files) { messages = FormatChecker(*xml, mkod, ogrn, feedback).run(files); });
    return messages;
}
