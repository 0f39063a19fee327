#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <functional>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/Register.h"
#include "data/engine/RegisterLocation.h"
#include "data/register/Backups.h"
#include "data/register/RegisterAccess.h"
#include "data/register/RegisterChoice.h"
#include "data/register/RegisterFolder.h"

Q_DECLARE_METATYPE(RegisterAccess::May)

// Where the register is, where its backups go, and the start-up check that
// it can be saved there.
class TestRegisterFolder : public QObject {
    Q_OBJECT
private slots:
    void registerIsInTheProgramFolderOrWhereItsLinkLeads() {
        QTemporaryDir dir;
        const QDir root(dir.path());
        root.mkpath(QStringLiteral("program"));
        root.mkpath(QStringLiteral("shared"));
        const QString program = root.filePath(QStringLiteral("program"));
        const QString inProgram = root.filePath(QStringLiteral("program/data.mdb"));
        const QString shared = root.filePath(QStringLiteral("shared/data.mdb"));
        // No register yet, and a plain file: the program folder's data.mdb as it is.
        QCOMPARE(RegisterFolder::registerIn(program), inProgram);
        touch(inProgram);
        QCOMPARE(RegisterFolder::registerIn(program), inProgram);

        // A link, even before the file it leads to is made.
        QVERIFY(QFile::remove(inProgram));
        QVERIFY(QFile::link(shared, inProgram));
        QCOMPARE(RegisterFolder::registerIn(program), shared);
        touch(shared);
        QCOMPARE(RegisterFolder::registerIn(program), shared);
    }

    // The command line wins over the user's setting, which wins over the
    // administrator's file, which wins over data.mdb beside the program.
    void registerIsChosenInOrder() {
        QTemporaryDir program;
        const QString server = QStringLiteral("postgresql://stores-pc/quarvel");
        const auto choose = [&](const QString& option, const QString& setting) {
            return RegisterChoices::choose(program.path(), option, setting);
        };
        RegisterChoice c = choose({}, {});
        QCOMPARE(c.location, RegisterLocation::file(program.filePath(QStringLiteral("data.mdb"))));
        QVERIFY(c.problem.isEmpty());

        QFile admin(program.filePath(RegisterChoices::kAdministratorFile));
        QVERIFY(admin.open(QIODevice::WriteOnly));
        admin.write("# the stores server\n\n  host=stores-pc dbname=quarvel  \n/other\n");
        admin.close();
        c = choose({}, QStringLiteral("  "));
        QCOMPARE(c.location,
                 RegisterLocation::server(QStringLiteral("host=stores-pc dbname=quarvel")));
        QVERIFY(c.location.isServer());
        QCOMPARE(c.location.shown(), QStringLiteral("database quarvel on server stores-pc"));

        c = choose({}, QStringLiteral("mine.mdb"));
        QCOMPARE(c.location, RegisterLocation::file(program.filePath(QStringLiteral("mine.mdb"))));
        c = choose(server, QStringLiteral("mine.mdb"));
        QCOMPARE(c.location, RegisterLocation::server(server));

        // A password has no place in the settings or the file: refused, naming
        // where it came from.
        c = choose({}, QStringLiteral("host=stores-pc dbname=quarvel password=secret"));
        QVERIFY(c.problem.contains(QStringLiteral("holds a password")));
        QVERIFY(c.problem.contains(QStringLiteral("your setting Register")));
        c = choose(QStringLiteral("host=stores-pc dbname='quarvel"), {});
        QVERIFY2(c.problem.contains(QStringLiteral("cannot be read")), qPrintable(c.problem));
    }

    // Every key that holds a secret is refused, in either form of the string.
    void connectionStringsWithAPasswordAreRefused_data() {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<bool>("refused");
        QTest::newRow("password") << "host=stores-pc dbname=quarvel password=secret" << true;
        QTest::newRow("sslpassword") << "host=stores-pc sslkey=k.pem sslpassword=secret" << true;
        QTest::newRow("URI user:password") << "postgresql://bob:secret@stores-pc/quarvel" << true;
        QTest::newRow("URI parameter") << "postgres://stores-pc/quarvel?sslpassword=x" << true;
        QTest::newRow("keywords") << "host=stores-pc port=5433 user=bob sslmode=require" << false;
        QTest::newRow("password file") << "host=stores-pc passfile=/etc/quarvel.pgpass" << false;
        QTest::newRow("URI") << "postgresql://bob@stores-pc:5433/quarvel?sslmode=require" << false;
    }
    void connectionStringsWithAPasswordAreRefused() {
        QFETCH(QString, connection);
        QFETCH(bool, refused);
        const QString problem = RegisterLocation::fromText(connection).problem();
        QCOMPARE(problem.contains(QStringLiteral("holds a password")), refused);
        if (!refused)
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void backupPathNamesByLocalTimeBesideTheRealFile() {
        QTemporaryDir dir;
        const QDir root(dir.path());
        root.mkpath(QStringLiteral("program"));
        root.mkpath(QStringLiteral("shared"));
        const QString shared = root.filePath(QStringLiteral("shared/data.mdb"));
        const QString link = root.filePath(QStringLiteral("program/data.mdb"));
        touch(shared);
        QVERIFY(QFile::link(shared, link));
        const QDateTime when(QDate(2026, 3, 7), QTime(8, 5, 9));
        const QString backups = QFileInfo(shared).canonicalPath() + QStringLiteral("/backups/");
        const QString first = backups + QStringLiteral("data-20260307-080509.mdb");
        QCOMPARE(RegisterFolder::backupPath(link, when), first);
        // The same moment given in another zone is still named in local time.
        const int offset = when.offsetFromUtc() == -5 * 3600 ? 7 * 3600 : -5 * 3600;
        QCOMPARE(RegisterFolder::backupPath(shared, when.toTimeZone(QTimeZone(offset))), first);
        QVERIFY(!QFileInfo::exists(backups));  // makes nothing

        // A name taken is not used again.
        QVERIFY(root.mkpath(backups));
        touch(first);
        touch(backups + "data-20260307-080509-2.mdb");
        QCOMPARE(RegisterFolder::backupPath(link, when), backups + "data-20260307-080509-3.mdb");
    }

    // The package's layout: root made the folder and its backups (2770); a
    // member of the group, who owns neither, still gets a backup that the
    // group may read and write, and the folders stay as root made them.
    void memberBacksUpIntoFoldersRootMade() {
        const passwd* member = getpwnam("nobody");
        if (geteuid() != 0 || !member)
            QSKIP("needs root and the user nobody, to act as a member of the folder's group");
        QTemporaryDir dir;
        const QString shared = dir.filePath(QStringLiteral("shared"));
        const QString backups = shared + QStringLiteral("/backups");
        const QString reg = shared + QStringLiteral("/stock.mdb");
        QVERIFY(QDir().mkpath(backups));
        QVERIFY(Register::createEmptyDatabase(reg, nullptr));
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0711) == 0);
        for (const auto& [path, mode] : {std::pair{shared, 02770}, {backups, 02770}, {reg, 0660}})
            QVERIFY(giveToGroup(path, member->pw_gid, static_cast<mode_t>(mode)));

        const QDateTime when(QDate(2026, 12, 9), QTime(10, 15));
        QCOMPARE(runAs(*member, [&] { return Backups::take(reg, when, 3).ok; }), 0);
        struct stat made {};
        QVERIFY(statOf(backups + QStringLiteral("/stock-20261209-101500.mdb"), &made));
        QCOMPARE(made.st_gid, member->pw_gid);
        QCOMPARE(made.st_mode & 07777, 0660u);  // the register's own
        QVERIFY(statOf(backups, &made));
        QCOMPARE(made.st_uid, 0u);
        QCOMPARE(made.st_mode & 07777, 02770u);
    }

    // A backup may be read by no one who may not read the register: it has
    // the register's own access, whatever the user's umask.
    void aBackupHasTheRegistersAccess_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("660") << 0660;
        QTest::newRow("640") << 0640;
        QTest::newRow("600") << 0600;
    }
    void aBackupHasTheRegistersAccess() {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString reg = dir.filePath(QStringLiteral("data.mdb"));
        QVERIFY(Register::createEmptyDatabase(reg, nullptr));
        QVERIFY(::chmod(QFile::encodeName(reg).constData(), static_cast<mode_t>(mode)) == 0);
        const mode_t umask = ::umask(002);
        const Backups::Result backup =
            Backups::take(reg, QDateTime(QDate(2026, 12, 9), QTime(10, 15)), 3);
        ::umask(umask);
        QVERIFY2(backup.ok, qPrintable(backup.error));
        struct stat made {};
        QVERIFY(statOf(backup.path, &made));
        QCOMPARE(made.st_mode & 07777, static_cast<mode_t>(mode));
    }

    // Each register's backups carry its name, and keeping the newest of one
    // register's never removes another's.
    void registersInOneFolderKeepTheirOwnBackups() {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data.mdb"));
        const QString stock = dir.filePath(QStringLiteral("stock.mdb"));
        for (const QString& reg : {data, stock})
            QVERIFY(Register::createEmptyDatabase(reg, nullptr));
        const QTime ten(10, 15);
        for (const auto& [reg, day] : {std::pair{data, 1}, {stock, 2}, {stock, 3}})
            QVERIFY(Backups::take(reg, QDateTime(QDate(2026, 12, day), ten), 1).ok);
        QCOMPARE(QDir(RegisterFolder::backupFolder(data)).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("data-20261201-101500.mdb"),
                              QStringLiteral("stock-20261203-101500.mdb")}));
        QVERIFY(Backups::takenOn(data, QDate(2026, 12, 1)));
        QVERIFY(!Backups::takenOn(stock, QDate(2026, 12, 1)));
        QVERIFY(!Backups::takenOn(data, QDate(2026, 12, 3)));
    }

    void writableFolderAndRegisterPass() {
        QTemporaryDir dir;
        QVERIFY(RegisterAccess::ofFolder(dir.path()).text().isEmpty());
        QFile reg(dir.filePath(QStringLiteral("data.mdb")));
        QVERIFY(reg.open(QIODevice::WriteOnly));
        reg.close();
        QVERIFY(RegisterAccess::ofFolder(dir.path()).text().isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("data.mdb")});  // the probe is gone
    }

    void unwritableFolderIsNamedWithTheFix() {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("gone"));
        for (const QString& folder : {missing, readOnlyFolder(dir)}) {
            const QString problem = RegisterAccess::ofFolder(folder).text();
            QVERIFY2(problem.contains(QDir::toNativeSeparators(folder)), qPrintable(problem));
            QVERIFY(problem.contains(QStringLiteral("adduser")));
        }
    }

    void readOnlyRegisterIsNamed() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.mdb"));
        QFile reg(path);
        QVERIFY(reg.open(QIODevice::WriteOnly));
        reg.close();
        QVERIFY(reg.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        if (QFileInfo(path).isWritable())
            QSKIP("this user writes read-only files (root); nothing to check");
        QVERIFY(
            RegisterAccess::ofFolder(dir.path()).text().contains(QDir::toNativeSeparators(path)));
    }

    // What a user is told before any work, by what is at the register's path:
    // the real path (the link followed), its folder, the group to join, and
    // "does not exist" only when nothing is there. Asked, as the package's
    // program folder has it, of a link to the register. As root the check
    // runs as nobody, for whom the permissions hold.
    void theRegistersPathIsToldAsItIs_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<RegisterAccess::May>("may");
        QTest::addColumn<QString>("named");  // shared/data.mdb, shared or old/data.mdb
        QTest::addColumn<bool>("joinGroup");
        QTest::addColumn<bool>("missing");
        using May = RegisterAccess::May;
        QTest::newRow("readable and writable") << "" << May::ReadAndWrite << "" << false << false;
        QTest::newRow("no file") << "no file" << May::Nothing << "shared/data.mdb" << false << true;
        QTest::newRow("dangling link")
            << "no file, link" << May::Nothing << "shared/data.mdb" << false << true;
        QTest::newRow("no folder access")
            << "link, folder 070" << May::Nothing << "shared" << true << false;
        QTest::newRow("no read") << "link, file 060" << May::Nothing << "shared/data.mdb" << true
                                 << false;
        QTest::newRow("no write") << "link, file 464" << May::OnlyRead << "shared/data.mdb" << true
                                  << false;
        QTest::newRow("folder without write")
            << "link, folder 575" << May::OnlyRead << "shared" << true << false;
        QTest::newRow("upgrade not finished")
            << "no file, link, earlier" << May::Nothing << "old/data.mdb" << false << false;
    }
    void theRegistersPathIsToldAsItIs() {
        QFETCH(QString, setup);
        QFETCH(RegisterAccess::May, may);
        QFETCH(QString, named);
        QFETCH(bool, joinGroup);
        QFETCH(bool, missing);
        const passwd* other = geteuid() == 0 ? getpwnam("nobody") : nullptr;
        if (geteuid() == 0 && !other)
            QSKIP("needs the user nobody, for whom permissions hold");
        QTemporaryDir dir;
        const QDir root(dir.path());
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        for (const char* folder : {"program", "shared", "old"})
            QVERIFY(root.mkpath(QLatin1String(folder)));
        const QString shared = root.filePath(QStringLiteral("shared/data.mdb"));
        const QString link = root.filePath(QStringLiteral("program/data.mdb"));
        const QString old = root.filePath(QStringLiteral("old/data.mdb"));
        if (!setup.contains(QStringLiteral("no file")))
            touch(shared);
        if (setup.contains(QStringLiteral("earlier")))
            touch(old);
        if (setup.contains(QStringLiteral("link")))
            QVERIFY(QFile::link(shared, link));
        const auto mode = [&](const char* what, int byDefault) {
            const qsizetype at = setup.indexOf(QLatin1String(what));
            return at < 0 ? byDefault : setup.mid(at + int(qstrlen(what)) + 1, 3).toInt(nullptr, 8);
        };
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), mode("file", 0666)) == 0 ||
                setup.contains(QStringLiteral("no file")));
        QVERIFY(::chmod(QFile::encodeName(root.filePath(QStringLiteral("shared"))).constData(),
                        mode("folder", 0777)) == 0);
        const QString asked = setup.contains(QStringLiteral("link")) ? link : shared;
        const RegisterAccess::Upgrade upgrade{old, shared};

        const auto [found, text] =
            answerAs(other, [&] { return RegisterAccess::ofFile(asked, upgrade); });
        QVERIFY(::chmod(QFile::encodeName(root.filePath(QStringLiteral("shared"))).constData(),
                        0777) == 0);  // for QTemporaryDir to clear it
        QCOMPARE(found, may);
        QCOMPARE(text.isEmpty(), may == RegisterAccess::May::ReadAndWrite);
        if (text.isEmpty())
            return;
        const QString path = QDir::toNativeSeparators(root.filePath(named));
        QVERIFY2(text.contains(path), qPrintable(text));
        QCOMPARE(text.contains(QStringLiteral("does not exist")), missing);
        QCOMPARE(text.contains(QStringLiteral("restore it from a backup")), missing);
        if (other && joinGroup)
            QVERIFY2(
                text.contains(QStringLiteral("ask your administrator to add you to the group %1")
                                  .arg(QFileInfo(root.filePath(named)).group())),
                qPrintable(text));
        if (named.startsWith(QStringLiteral("old")))
            QVERIFY(text.contains(QStringLiteral("sudo dpkg-reconfigure quarvel")));
    }

private:
    // `find` run as `user` (with only the user's own group), or as this
    // user when none is given: what it found, and its text.
    static std::pair<RegisterAccess::May, QString> answerAs(
        const passwd* user, const std::function<RegisterAccess::Finding()>& find) {
        if (!user) {
            const RegisterAccess::Finding found = find();
            return {found.may, found.text()};
        }
        int channel[2];
        if (::pipe(channel) != 0)
            return {};
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 ||
                ::setuid(user->pw_uid) != 0)
                ::_exit(2);
            const RegisterAccess::Finding found = find();
            const QByteArray said =
                QByteArray::number(int(found.may)) + ' ' + found.text().toUtf8();
            ::_exit(::write(channel[1], said.constData(), size_t(said.size())) == said.size() ? 0
                                                                                              : 1);
        }
        ::close(channel[1]);
        QFile answer;
        QByteArray said;
        if (answer.open(channel[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            said = answer.readAll();
        ::waitpid(child, nullptr, 0);
        const qsizetype blank = said.indexOf(' ');
        return {RegisterAccess::May(said.left(blank).toInt()),
                QString::fromUtf8(said.mid(blank + 1))};
    }

    static bool statOf(const QString& path, struct stat* result) {
        return ::stat(QFile::encodeName(path).constData(), result) == 0;
    }

    static bool giveToGroup(const QString& path, gid_t group, mode_t mode) {
        const QByteArray name = QFile::encodeName(path);
        return ::chown(name.constData(), 0, group) == 0 && ::chmod(name.constData(), mode) == 0;
    }

    // Runs `step` in a child process as `user` with only the user's own
    // group, as a member of that group would; the child's exit status.
    static int runAs(const passwd& user, const std::function<bool()>& step) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 ||
                ::setuid(user.pw_uid) != 0)
                ::_exit(2);
            ::_exit(step() ? 0 : 1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static void touch(const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // A folder no one may create files in: a read-only one, or for root, who
    // writes everywhere else, the kernel's process folder.
    static QString readOnlyFolder(const QTemporaryDir& dir) {
        const QString folder = dir.filePath(QStringLiteral("read-only"));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        if (QFileInfo(folder).isWritable())
            return QStringLiteral("/proc");
        return folder;
    }
};

QTEST_GUILESS_MAIN(TestRegisterFolder)
#include "test_register_folder.moc"
