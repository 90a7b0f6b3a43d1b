/*
 * Shows the engine's messages, questions, file dialogs and colour picker through Qt, each over the
 * application's active window and titled with the application name. Both file dialogs build their
 * filters with qtNameFilters, which widens every mask with caseFreeMasks, and both read their
 * result through chosenFile, so a cancelled dialog gives an empty name. Colours go in and out as
 * integers with red in the low byte, green in the next and blue in the third.
 */
#include "components/dialogprompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// Null when no window of the application is active, so the dialogs then open without a parent.
QWidget* owner()
{
    return QApplication::activeWindow();
}

QString caption()
{
    return QApplication::applicationName();
}

// Each mask of a "|"-separated mask list ("*.BMP;*.DIB") in its given, lower and upper case.
QString caseFreeMasks(const QString& masks)
{
    QStringList out;
    // Example: "*.BMP;*.DIB" gives "*.BMP *.bmp *.DIB *.dib"; the upper-case variant of "*.BMP" is
    // skipped as a duplicate.
    for (const QString& mask : masks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = mask.trimmed();
        // A wildcard of "*.*" would only match names that contain a dot, so it becomes "*" to
        // match files without an extension as well.
        if (trimmed == QLatin1String("*.*")) {
            out << QStringLiteral("*");
            continue;
        }
        for (const QString& variant : {trimmed, trimmed.toLower(), trimmed.toUpper()})
            if (!out.contains(variant))
                out << variant;
    }
    // Qt separates the masks inside one filter's brackets with spaces.
    return out.join(QLatin1Char(' '));
}

std::string chosenFile(QFileDialog& dialog)
{
    // Only the first selected file is returned; a cancelled dialog, or one with nothing selected,
    // gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst().toStdString();
}

} // namespace

QStringList qtNameFilters(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // The list alternates name and masks; a trailing name without masks is dropped. Example:
    // "Bitmap (*.BMP)|*.BMP|All Files (*.*)|*.*" gives "Bitmap (*.BMP *.bmp)" and "All Files (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // The name keeps what the user reads; the masks in brackets are what Qt matches.
        QString name = parts[i];
        // Everything from the first '(' on is cut, so "Bitmap (*.BMP)" becomes "Bitmap" before its
        // new bracket is added; a name without a bracket is kept whole.
        const qsizetype bracket = name.indexOf(QLatin1Char('('));
        if (bracket >= 0)
            name = name.left(bracket).trimmed();
        filters << name + QStringLiteral(" (") + caseFreeMasks(parts[i + 1]) + QLatin1Char(')');
    }
    return filters;
}

void DialogPrompter::showMessage(const std::string& text)
{
    QMessageBox::information(owner(), caption(), QString::fromStdString(text));
}

bool DialogPrompter::askYesNo(const std::string& text)
{
    QMessageBox box(QMessageBox::Information, caption(), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, owner());
    // Any answer other than Yes, including closing the box, counts as no.
    return box.exec() == QMessageBox::Yes;
}

Prompter::Choice DialogPrompter::askYesNoAbortAll(const std::string& text)
{
    QMessageBox box(QMessageBox::Question, caption(), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort | QMessageBox::YesToAll, owner());
    box.button(QMessageBox::YesToAll)->setText(QStringLiteral("All"));
    box.setEscapeButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Choice::Yes;
    case QMessageBox::Abort:
        return Choice::Abort;
    case QMessageBox::YesToAll:
        return Choice::All;
    // No, closing the box and any other result all answer No.
    default:
        return Choice::No;
    }
}

void DialogPrompter::showWarning(const std::string& text)
{
    QMessageBox::warning(owner(), caption(), QString::fromStdString(text));
}

void DialogPrompter::beep()
{
    QApplication::beep();
}

std::string DialogPrompter::askSaveFileName(const SaveRequest& request)
{
    QFileDialog dialog(owner(), QString::fromStdString(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = qtNameFilters(request.filter);
    dialog.setNameFilters(filters);
    // The index counts from 0; an index outside the list leaves Qt's own choice, the first filter.
    if (request.filterIndex >= 0 && request.filterIndex < filters.size())
        dialog.selectNameFilter(filters[request.filterIndex]);
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    // Qt asks before replacing an existing file unless this option is set, so the option is set
    // exactly when the request asks for no prompt.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.promptOverwrite);
    if (!request.initialName.empty())
        dialog.selectFile(QString::fromStdString(request.initialName));
    return chosenFile(dialog);
}

std::string DialogPrompter::askOpenFileName(const OpenRequest& request)
{
    QFileDialog dialog(owner(), QString::fromStdString(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only one file that already exists can be accepted.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(qtNameFilters(request.filter));
    if (!request.initialName.empty())
        dialog.selectFile(QString::fromStdString(request.initialName));
    return chosenFile(dialog);
}

std::optional<std::uint32_t> DialogPrompter::askColor(std::uint32_t initial)
{
    // Example: 0x336699 starts the dialog at red 0x99, green 0x66, blue 0x33; bits above the third
    // byte are ignored.
    const QColor start(static_cast<int>(initial & 0xFF), static_cast<int>((initial >> 8) & 0xFF),
                       static_cast<int>((initial >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(start, owner());
    // The colour is invalid when the user cancels, which gives no value.
    if (!chosen.isValid())
        return std::nullopt;
    return static_cast<std::uint32_t>(chosen.red()) | (static_cast<std::uint32_t>(chosen.green()) << 8) |
           (static_cast<std::uint32_t>(chosen.blue()) << 16);
}
