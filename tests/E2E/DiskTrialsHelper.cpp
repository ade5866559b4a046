// Trials of a recording disk that fills up or goes away, with the session, its channels and the real movie
// recorder on the virtual card's stepped cameras, in a mount namespace of the helper's own (the disk is a
// small tmpfs there; nothing is mounted where the rest of the machine sees it):
//   disk_trials_helper full <work folder>     four cameras roll onto a 120 MB disk until long after it is
//                                              full, then room is made and they roll on; every movie left is
//                                              copied to <work folder>/kept before the disk goes;
//   disk_trials_helper unmount <work folder>  a camera rolls onto a disk that is unmounted mid-take and
//                                              mounted again later;
//   disk_trials_helper filled <work folder>   a camera starts a take on a disk with room for it, which
//                                              another writer fills before the take's first fragment is
//                                              written (room is left for its header, not for its media);
//                                              then the other writer's file goes and the camera rolls on.
// It says what happened as lines: "message <frame> <text>" for every message of the session, "started
// <frame> <file>" for every take as it starts, "take <frame> <file> <frames> <file state>" for every
// finished take, "left <name>" for every movie on the disk at the
// end, "spill <name>" for anything found under the mount point while the disk was away, and "done".
// "no-mounts <reason>" (exit 3): the machine lets it make no mount namespace.
#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"
#include "Platform/FolderBookmark.h"
#include "Media/MovieWriter.h"
#include "Platform/Settings.h"
#include "Platform/VolumeSpace.h"
#include "VirtualCardControl.h"
#include "EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr int kBatchFrames = 4;
constexpr qint64 kRoomMadeBytes = 60'000'000;
constexpr int kWaitMs = 120000;
constexpr std::chrono::microseconds kFramePeriod(33367); // 1001/30000 s

int g_frame = 0; // frames stepped per camera so far

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

bool writeFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// A mount namespace of our own, where the mounts under work stay private: as root, or else as root of a
// user namespace. Before any thread starts.
QString enterMountNamespace(const QString& work)
{
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return QString::fromLocal8Bit(std::strerror(errno));
        }
        writeFile("/proc/self/setgroups", "deny");
        if (!writeFile("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1")
            || !writeFile("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1")) {
            return QStringLiteral("no uid map");
        }
    }
    // Nothing mounted here travels back to the machine's namespace. "/" is no mount point in a chroot, so
    // the failure of this is no fault; the work folder, bound onto itself, is the private mount point.
    mount("none", "/", nullptr, MS_REC | MS_SLAVE, nullptr);
    const QByteArray at = QFile::encodeName(work);
    if (mount(at.constData(), at.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0
        || mount("none", at.constData(), nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return {};
}

bool mountTmpfs(const QString& at, const char* size)
{
    QDir().mkpath(at);
    return mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, size) == 0;
}

bool bind(const QString& from, const QString& to)
{
    return mount(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), nullptr, MS_BIND, nullptr) == 0;
}

struct Trial {
    QString work;
    std::unique_ptr<Settings> store;
    std::unique_ptr<CaptureSession> session;
    std::vector<int> cameras;

    void open(const QString& outputFolder)
    {
        store = std::make_unique<Settings>(QDir(work).filePath("settings.ini"));
        store->setValue(SettingsKey::outputFolder, outputFolder);
        CaptureSession::Environment env;
        env.settings = store.get();
        env.moviesFolder = QDir(work).filePath("Videos");
        env.moveToTrash = [](const QString&) { return std::optional<QString>(); };
        env.beginSleepActivity = [](const QString&) { return std::make_shared<int>(0); };
        env.playSound = [](RecordSound) {};
        // No picture reading: these trials are about the disk.
        env.channelServices.scanSlate = [](PixelBufferRef, std::function<void(std::optional<SlateInfo>)> done) {
            done(std::nullopt);
        };
        env.channelServices.scanCameraLetter = [](PixelBufferRef, std::function<void(std::optional<QString>)> done) {
            done(std::nullopt);
        };
        session = std::make_unique<CaptureSession>(env);
        QObject::connect(session.get(), &CaptureSession::messageChanged, [this] {
            if (!session->message().isEmpty()) {
                say(QStringLiteral("message %1 %2").arg(g_frame).arg(session->message()));
            }
        });
        // A take joins the session's groups as it starts, the recording count with it.
        QObject::connect(session.get(), &CaptureSession::recordingCountChanged, [this] { watchTakes(); });
        session->startDevices();
    }

    // Every take, once it is finished: where it lies, its length and what became of its file.
    void watchTakes()
    {
        for (const TakeGroupRef& group : session->takeGroups()) {
            for (const TakeRef& take : group->takes()) {
                if (watched.contains(take.get())) {
                    continue;
                }
                watched.append(take.get());
                say(QStringLiteral("started %1 %2").arg(g_frame).arg(take->currentFileURL()));
                QObject::connect(take.get(), &Take::isClosedChanged, [take = take.get()] {
                    const char* states[] = {"written", "missing", "unreadable"};
                    say(QStringLiteral("take %1 %2 %3 %4")
                            .arg(g_frame)
                            .arg(take->currentFileURL())
                            .arg(take->durationFrames())
                            .arg(QString::fromLatin1(states[int(take->file())])));
                });
            }
        }
    }
    QList<Take*> watched;

    bool plugIn(const QString& letter)
    {
        const QString description = QStringLiteral(R"({"name": "Disk %1", "camera": "%1", "mode": "1080p29.97",
            "roll": ["anc"], "stepped": true, "tone": {"hz": 440, "levelDb": -20},
            "timecode": {"run": "free", "start": "10:00:00:00"}})")
                                        .arg(letter);
        const int id = vcard_add_device(description.toUtf8().constData());
        if (id < 0) {
            return false;
        }
        cameras.push_back(id);
        return pumpUntil([&] { return session->channels().size() == int(cameras.size()); }, kWaitMs);
    }

    bool settle()
    {
        std::vector<std::shared_ptr<std::atomic<bool>>> marks;
        for (const auto& channel : session->channels()) {
            auto mark = std::make_shared<std::atomic<bool>>(false);
            channel->afterPendingWork([mark] { *mark = true; });
            marks.push_back(mark);
        }
        return pumpUntil([&] { return std::all_of(marks.begin(), marks.end(), [](const auto& m) { return m->load(); }); },
                         kWaitMs);
    }

    // Steps every camera, a batch at a time, never faster than the cameras' cadence, so that the writers
    // meet the frames as live; stops early once done() holds after a batch.
    void step(int frames, const std::function<bool()>& done = {})
    {
        const auto begin = std::chrono::steady_clock::now();
        for (int stepped = 0; stepped < frames;) {
            pumpUntil([&] { return std::chrono::steady_clock::now() >= begin + stepped * kFramePeriod; }, kWaitMs);
            const int batch = std::min(kBatchFrames, frames - stepped);
            for (int id : cameras) {
                vcard_step(id, batch);
            }
            stepped += batch;
            g_frame += batch;
            settle();
            watchTakes(); // a take that joined a group after the count changed is seen a batch later at most
            if (done && done()) {
                break;
            }
        }
    }

    void roll(bool on)
    {
        for (int id : cameras) {
            vcard_roll(id, on ? 1 : 0);
        }
    }

    bool nothingRecords() const
    {
        return session->recordingCount() == 0 && std::none_of(session->channels().begin(), session->channels().end(),
                                                              [](const auto& c) { return c->isRecording(); });
    }

    // Rolls off and waits until every movie is closed.
    bool end()
    {
        roll(false);
        step(8);
        return pumpUntil([&] { return nothingRecords() && MovieWriter::writersAtWork() == 0; }, kWaitMs);
    }
};

QStringList moviesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.mov")}, QDir::Files, QDir::Name);
}

// Ends the trial: rolls off, waits for every movie to close, says which are left in folder (copied into
// kept, when named) and whether all closed. The helper's exit code.
int endTrial(Trial& trial, const QString& folder, const QString& kept = {})
{
    const bool closed = trial.end();
    for (const QString& name : moviesIn(folder)) {
        say(QStringLiteral("left %1").arg(name));
        if (!kept.isEmpty())
            QFile::copy(QDir(folder).filePath(name), QDir(kept).filePath(name));
    }
    trial.session.reset();
    vcard_reset();
    say(closed ? QStringLiteral("done") : QStringLiteral("movies still open"));
    return closed ? 0 : 1;
}

int fullDisk(const QString& work)
{
    const QString disk = QDir(work).filePath("disk");
    if (!mountTmpfs(disk, "size=120m")) {
        say(QStringLiteral("no-mounts tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 3;
    }
    const QString folder = QDir(disk).filePath("Takes");
    const QString kept = QDir(work).filePath("kept");
    QDir().mkpath(kept);
    Trial trial{work};
    trial.open(folder);
    for (const char* letter : {"A", "B", "C", "D"}) {
        if (!trial.plugIn(QString::fromLatin1(letter))) {
            say(QStringLiteral("no camera"));
            return 1;
        }
    }
    trial.step(100); // past the 90 frames in which a new signal is not evaluated
    trial.roll(true);
    say(QStringLiteral("rolled %1").arg(g_frame));
    trial.step(1800); // a minute of rolling on a disk that is soon full
    say(QStringLiteral("warning %1").arg(trial.session->lowDiskWarning().value_or(QStringLiteral("none"))));
    // The operator moves movies off the disk until half of it is free: the cameras still rolling record again.
    for (const QString& name : moviesIn(folder)) {
        if (availableBytes(folder).value_or(0) >= kRoomMadeBytes) {
            break;
        }
        QFile::copy(QDir(folder).filePath(name), QDir(kept).filePath(name));
        QFile::remove(QDir(folder).filePath(name));
        say(QStringLiteral("moved %1 %2").arg(g_frame).arg(name));
    }
    trial.step(600);
    return endTrial(trial, folder, kept);
}

int filledDisk(const QString& work)
{
    constexpr off_t kRoomLeft = 128 * 1024; // a take's header and a little of its first media box
    const QString disk = QDir(work).filePath("disk");
    if (!mountTmpfs(disk, "size=120m")) {
        say(QStringLiteral("no-mounts tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 3;
    }
    const QString folder = QDir(disk).filePath("Takes");
    Trial trial{work};
    trial.open(folder);
    if (!trial.plugIn(QStringLiteral("A"))) {
        say(QStringLiteral("no camera"));
        return 1;
    }
    trial.step(100);
    trial.roll(true);
    // The take has started (its file is made) and its first fragment, 2 s of pictures, is far off.
    trial.step(40, [&] { return trial.session->recordingCount() > 0 && !moviesIn(folder).isEmpty(); });
    const QStringList started = moviesIn(folder);
    if (started.isEmpty()) {
        say(QStringLiteral("no take"));
        return 1;
    }
    // Another writer takes all the room but a little.
    const QString other = QDir(disk).filePath("other-writer.bin");
    const int fd = ::open(QFile::encodeName(other).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const qint64 room = availableBytes(folder).value_or(0);
    if (fd < 0 || room <= kRoomLeft || posix_fallocate(fd, 0, off_t(room) - kRoomLeft) != 0) {
        say(QStringLiteral("no filler: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    ::close(fd);
    say(QStringLiteral("filled %1 %2 %3").arg(g_frame).arg(started.first()).arg(QFileInfo(QDir(folder).filePath(started.first())).size()));
    trial.step(300); // well past the first fragment, and the camera still rolls
    QFile::remove(other);
    say(QStringLiteral("room %1").arg(g_frame));
    trial.step(300);
    const QString kept = QDir(work).filePath("kept");
    QDir().mkpath(kept);
    return endTrial(trial, folder, kept);
}

int unmountDisk(const QString& work)
{
    // The card is a tmpfs of its own, mounted (bound) at card/ where the folder is chosen.
    const QString disk = QDir(work).filePath("disk");
    const QString card = QDir(work).filePath("card");
    QDir().mkpath(card);
    if (!mountTmpfs(disk, "size=200m") || !bind(disk, card)) {
        say(QStringLiteral("no-mounts tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 3;
    }
    const QString folder = QDir(card).filePath("Takes");
    QDir().mkpath(folder);
    Trial trial{work};
    // The folder was chosen while the card was in: the store holds its record.
    trial.store = std::make_unique<Settings>(QDir(work).filePath("settings.ini"));
    trial.store->setValue(SettingsKey::outputFolderBookmark, *FolderBookmark::create(folder));
    trial.open(folder);
    if (!trial.plugIn(QStringLiteral("A"))) {
        say(QStringLiteral("no camera"));
        return 1;
    }
    trial.step(100);
    trial.roll(true);
    trial.step(60);
    // Pulled mid-take: the running take goes on into the detached card.
    if (umount2(QFile::encodeName(card).constData(), MNT_DETACH) != 0) {
        say(QStringLiteral("no-mounts umount: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 3;
    }
    say(QStringLiteral("unmounted %1").arg(g_frame));
    trial.step(60);
    trial.roll(false); // the take ends; the camera rolls again while the card is out
    trial.step(10);
    trial.roll(true);
    trial.step(400);
    trial.session->startDiskMonitoring(); // the monitor's check, without waiting for its 30 s
    for (const QString& name : QDir(card).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        say(QStringLiteral("spill %1").arg(name));
    }
    // The card is back: the rolling camera records there by itself.
    if (!bind(disk, card)) {
        say(QStringLiteral("no-mounts bind: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 3;
    }
    say(QStringLiteral("mounted %1").arg(g_frame));
    trial.step(300);
    return endTrial(trial, folder);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: disk_trials_helper full|unmount|filled <work folder>\n");
        return 2;
    }
    const QString problem = enterMountNamespace(QString::fromLocal8Bit(argv[2]));
    if (!problem.isEmpty()) {
        say(QStringLiteral("no-mounts %1").arg(problem));
        return 3;
    }
    qputenv("OMP_THREAD_LIMIT", "1");
    QCoreApplication app(argc, argv);
    const QString work = QString::fromLocal8Bit(argv[2]);
    Settings::useFile(QDir(work).filePath("shared.ini"));
    vcard_reset();
    const QByteArray mode(argv[1]);
    return mode == "full" ? fullDisk(work) : mode == "unmount" ? unmountDisk(work) : mode == "filled" ? filledDisk(work) : 2;
}
