// The About panel.
#include "UI/Shell/AboutPanel.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>

namespace AboutPanel {

QString credits()
{
    const QString host = QString::fromLatin1(kMakerHost);
    return QStringLiteral("<p align=\"center\" style=\"font-size:11px\"><a href=\"https://%1\">%1</a></p>").arg(host);
}

std::unique_ptr<QMessageBox> make(QWidget* parent)
{
    const QString text = QStringLiteral("<p align=\"center\"><b style=\"font-size:15px\">Takekeeper</b><br>%1</p>%2")
                             .arg(QCoreApplication::applicationVersion().toHtmlEscaped(), credits());
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromLatin1(kTitle));
    box->setTextFormat(Qt::RichText);
    box->setText(text);
    box->setTextInteractionFlags(Qt::TextBrowserInteraction);
    box->setStandardButtons(QMessageBox::Ok);
    box->setIconPixmap(QPixmap());
    // A message box sizes itself to its text, which is short here; a row of its own keeps it wide (its
    // minimum width it would overrule).
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(kMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());
    return box;
}

QMessageBox* show(QWidget* parent)
{
    // One panel, a window of its own: every other window keeps working while it is open.
    static QPointer<QMessageBox> shown;
    if (!shown) {
        shown = make(parent).release();
        shown->setWindowModality(Qt::NonModal);
        shown->setModal(false);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(shown, &QDialog::finished, shown, &QObject::deleteLater);
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
}

} // namespace AboutPanel
