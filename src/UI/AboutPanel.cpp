// The About panel.
#include "UI/AboutPanel.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace AboutPanel {

// Builds the panel's rich text, with the credits link as its last paragraph, and shows it in a
// message box.
QString credits()
{
    const QString host = QString::fromLatin1(kMakerHost);
    return QStringLiteral("<p align=\"center\" style=\"font-size:11px\"><a href=\"https://%1\">%1</a></p>").arg(host);
}

void show(QWidget* parent)
{
    // The version is escaped because it lands inside markup; credits() is markup already and goes
    // in as is.
    const QString text = QStringLiteral("<p align=\"center\"><b style=\"font-size:15px\">Takekeeper</b><br>%1</p>%2")
                             .arg(QCoreApplication::applicationVersion().toHtmlEscaped(), credits());
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromLatin1(kTitle));
    box.setTextFormat(Qt::RichText);
    box.setText(text);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.setStandardButtons(QMessageBox::Ok);
    box.setIconPixmap(QPixmap());
    box.raise();
    box.activateWindow();
    // Blocks until the box is closed, so box can live on the stack.
    box.exec();
}

} // namespace AboutPanel
