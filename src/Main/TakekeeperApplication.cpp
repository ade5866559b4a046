// The application object's wiring.
#include "Main/TakekeeperApplication.h"

#include "App/CaptureSession.h"
#include "Main/UnixSignalWatcher.h"
#include "UI/Common/AppAppearance.h"
#include "UI/TakePanel/TakePanelController.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>

#include <cstdio>

const QString TakekeeperApplication::kFolderPrompt = QStringLiteral("선택");
const QString TakekeeperApplication::kSignalText = QStringLiteral("종료 신호(%1)를 받았습니다 — 녹화 중인 파일을 닫은 뒤 종료합니다");
const QString TakekeeperApplication::kFolderMessage = QStringLiteral("녹화 파일을 저장할 폴더를 선택하세요");

namespace {

MainWindow::TakePanelFactory takePanelFactory()
{
    return [](CaptureSession& session, QWidget* window) -> std::unique_ptr<QObject> {
        return std::make_unique<TakePanelController>(&session, window);
    };
}

} // namespace

QString TakekeeperApplication::chooserFolder(const QString& folder)
{
    if (folder.isEmpty()) {
        return folder;
    }
    QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!info.isDir() && !info.isRoot() && info.absolutePath() != info.absoluteFilePath()) {
        info = QFileInfo(info.absolutePath());
    }
    return info.absoluteFilePath();
}

bool TakekeeperApplication::installQtTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ko"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

TakekeeperApplication::TakekeeperApplication()
{
    Appearance::apply(Appearance::saved(AppSettings()));
    m_session = std::make_unique<CaptureSession>();
    m_window = std::make_unique<MainWindow>(*m_session);
    m_window->setTakePanelFactory(takePanelFactory());

    m_session->setFolderChooser([this](const QString& start) -> std::optional<QString> {
        // The chooser belongs to the window it was asked from (the settings window or the main window),
        // so that window stays in front once the choice is made.
        QWidget* from = QApplication::activeWindow();
        if (!from || !from->isVisible() || from->windowType() == Qt::Popup) {
            from = m_window.get();
        }
        // That window may go while the dialog waits (the settings window closes, and is deleted, when the
        // application ends under it), and takes its children with it: the dialog is owned by the window
        // and watched here, never a local of this frame.
        QPointer<QFileDialog> dialog = new QFileDialog(from, kFolderMessage, chooserFolder(start));
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, kFolderPrompt);
        const int result = dialog->exec();
        if (!dialog)
            return std::nullopt;
        const std::unique_ptr<QFileDialog> done(dialog.data());
        if (result != QDialog::Accepted || done->selectedFiles().isEmpty())
            return std::nullopt;
        return done->selectedFiles().constFirst();
    });

    m_quit = std::make_unique<QuitController>(
        QuitController::sessionHooks([this] { return confirmQuit(); }, [this](int msLeft) { quit(msLeft); }));
    m_window->setQuitRequestHandler([this] { m_quit->requestQuit(QuitController::Reason::user); });

    m_signals = new UnixSignalWatcher(this);
    connect(m_signals, &UnixSignalWatcher::received, this, [this](int signal) {
        std::fprintf(stderr, "Takekeeper: %s\n", qPrintable(kSignalText.arg(signal)));
        m_quit->requestQuit(QuitController::Reason::signal);
    });
}

TakekeeperApplication::~TakekeeperApplication() = default;

void TakekeeperApplication::show()
{
    m_window->show();
}

bool TakekeeperApplication::confirmQuit()
{
    QMessageBox alert(QMessageBox::Warning, MainWindow::kTitle,
                      QStringLiteral("<b>%1</b>").arg(QuitController::kConfirmTitle.toHtmlEscaped()),
                      QMessageBox::NoButton, m_window.get());
    alert.setTextFormat(Qt::RichText);
    alert.setInformativeText(QuitController::kConfirmText);
    // The question on one line, as wide as it needs.
    alert.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 400px; }"));
    QPushButton* stop = alert.addButton(QuitController::kStopAndQuit, QMessageBox::AcceptRole);
    QPushButton* cancel = alert.addButton(QuitController::kCancel, QMessageBox::RejectRole);
    alert.setDefaultButton(stop);
    alert.setEscapeButton(cancel);
    alert.exec();
    return alert.clickedButton() == stop;
}

void TakekeeperApplication::report(const QString& text)
{
    std::fprintf(stderr, "Takekeeper: %s\n", qPrintable(text));
    std::fflush(stderr);
    m_session->setMessage(text);
}

void TakekeeperApplication::quit(int msLeft)
{
    m_exitDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msLeft);
    m_window->allowClose();
    m_window->close();
    // Nothing recorded is lost at the end: every input stops and every movie is closed first, within what
    // is left of the quit's one deadline.
    if (!m_session->closeAllMovies(msLeft))
        report(QuitController::incompleteText(QuitController::openMoviesOf(*m_session)));
    QCoreApplication::quit();
}
