#include "opendialog.h"

#include "forms.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {
TOpenDialog::Presenter &presenter()
{
    static TOpenDialog::Presenter p;
    return p;
}
} // namespace

TOpenDialog::TOpenDialog(QObject *owner) : QObject(owner) {}

TOpenDialog::Presenter TOpenDialog::setPresenter(Presenter p)
{
    Presenter old = std::move(presenter());
    presenter() = std::move(p);
    return old;
}

QStringList TOpenDialog::qtNameFilters(const QString &filter)
{
    // "text|patterns|text|patterns…"; a filter without "|" is one entry that is its own pattern.
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString text = parts.at(i);
        const QString patterns = i + 1 < parts.size() ? parts.at(i + 1) : text;
        QStringList qtPatterns;
        for (const QString &p : patterns.split(u';', Qt::SkipEmptyParts)) {
            // "*.*" means every file, also one without a dot; to Qt it would need a dot.
            qtPatterns.append(p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        }
        if (qtPatterns.isEmpty())
            qtPatterns.append(QStringLiteral("*"));
        filters.append(QStringLiteral("%1 (%2)").arg(text, qtPatterns.join(u' ')));
    }
    return filters;
}

QString TOpenDialog::execReal() const
{
    // The dialog starts from the last chosen file, or from its folder when the file is gone. The
    // folder goes to the constructor: a setDirectory() before exec() leaves the dialog taking a
    // typed file name for its folder.
    const QFileInfo last(m_fileName);
    const bool lastExists = !m_fileName.isEmpty() && last.exists();
    QFileDialog dialog(nullptr, QString(),
                       m_fileName.isEmpty() || lastExists ? QString() : last.absolutePath());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // One file; with ofFileMustExist only an existing one (the dialog refuses any other name).
    dialog.setFileMode(m_options.contains(ofFileMustExist) ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
    // The dialog picks a file; it does not rename, delete or create anything on the way. (Qt's
    // dialog has no read-only check box, so ofHideReadOnly has nothing to hide.)
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setSizeGripEnabled(m_options.contains(ofEnableSizing));
    // Each entry shows its text only; its patterns are the Qt equivalents of the filter's.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = qtNameFilters(m_filter);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(qBound(1, m_filterIndex, int(filters.size())) - 1));
    // selectFile with the full path opens its folder with its name filled in.
    if (lastExists)
        dialog.selectFile(m_fileName);
    int result;
    {
        const ActivationReturn back;
        result = dialog.exec();
    }
    if (result != QDialog::Accepted)
        return {};
    // Qt's dialog answers with "/"; the program's paths use the system's separator.
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : QDir::toNativeSeparators(files.first());
}

bool TOpenDialog::Execute()
{
    const QString chosen = presenter() ? presenter()(*this) : execReal();
    if (chosen.isEmpty())
        return false;
    m_fileName = chosen;
    return true;
}
