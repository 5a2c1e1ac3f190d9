// SPDX-License-Identifier: MIT
// The application object: the title rule, the error display, the icon.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <new>
#include <stdexcept>

#include "rules/key_rules.h"
#include "modal_responder.h"
#include "ui/qt/application.h"
#include "ui/qt/command_line.h"

namespace {

// A receiver whose event handler raises whatever it is told to.
class Thrower : public QObject {
 public:
  // The callable is kept by copy, but whatever it captures by reference must outlive this object.
  explicit Thrower(std::function<void()> raise) : raise_(std::move(raise)) {}
  // When raise_ throws, the return is never reached and the exception escapes through Qt's event
  // delivery. Only QEvent::User sets it off, so other events are handled as in a plain QObject.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) raise_();
    return QObject::event(e);
  }

 private:
  std::function<void()> raise_;
};

// The exception to throw, named as a value so that a test table can hold it; Raise turns it into
// the real throw.
enum class Raised { kConversionError, kRangeError, kOutOfMemory, kMessageEndingInBlank, kNotAnException };

// Each case ends in a throw, so none falls through to the next and no break is needed.
void Raise(Raised what) {
  switch (what) {
    case Raised::kConversionError:
      throw decoding::ConversionError("'$zz' is not a valid integer value");
    case Raised::kRangeError:
      throw std::range_error("Range check error");
    case Raised::kOutOfMemory:
      throw std::bad_alloc();
    case Raised::kMessageEndingInBlank:
      // Ends in a blank on purpose: the expected text keeps it as it is, while the messages above
      // gain a final dot.
      throw std::runtime_error("Stopped: ");
    case Raised::kNotAnException:
      // An int does not derive from std::exception, so a handler for that base class cannot catch
      // it and there is no message to read.
      throw 42;
  }
}

}  // namespace

// Lets addColumn and QFETCH carry Raised in a QVariant. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Raised)

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void titleIsExeNameCutAtFirstDotWithTheRestLowerCased_data() {
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("title");
    QTest::newRow("upper-case name with extension") << "XORDECODE.EXE" << "Xordecode";
    // The first letter keeps its case: a lower-case name is not capitalised.
    QTest::newRow("lower-case name without extension") << "xordecode" << "xordecode";
    QTest::newRow("cut at the first dot") << "my.app.exe" << "my";
    // The folder goes before the cut. Cutting the whole path at its first dot would end inside
    // "tools.d"; here "XorDecode" is left, and lowering all but its first letter gives
    // "Xordecode".
    QTest::newRow("folder dropped, dot in folder ignored") << "/opt/tools.d/XorDecode" << "Xordecode";
    QTest::newRow("non-ASCII letters") << "ДЮНОРЕТ.EXE" << "Дюнорет";
    QTest::newRow("single character") << "X.EXE" << "X";
    QTest::newRow("nothing before the first dot") << ".Hidden" << "";
  }
  void titleIsExeNameCutAtFirstDotWithTheRestLowerCased() {
    QFETCH(QString, exe);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(exe), title);
  }

  void applicationIsNamedAfterItsExecutable() {
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QCOMPARE(QCoreApplication::applicationName(), ApplicationTitle(exeName));
  }

  void errorEscapingAnEventHandlerIsShownOnceAndProgramGoesOn_data() {
    QTest::addColumn<Raised>("raised");
    QTest::addColumn<QString>("text");
    QTest::newRow("invalid key") << Raised::kConversionError << "'$zz' is not a valid integer value.";
    QTest::newRow("range error") << Raised::kRangeError << "Range check error.";
    QTest::newRow("out of memory") << Raised::kOutOfMemory << "Out of memory.";
    QTest::newRow("no dot after a final blank") << Raised::kMessageEndingInBlank << "Stopped: ";
    QTest::newRow("not a std::exception") << Raised::kNotAnException << "Unknown error.";
  }
  // Raises the same error twice through one handler: the first box is read in full, the second
  // merely closed, and the count of handler calls shows that events still arrive.
  void errorEscapingAnEventHandlerIsShownOnceAndProgramGoesOn() {
    QFETCH(Raised, raised);
    QFETCH(QString, text);

    QString shownTitle, shownText;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    // These pointers belong to the message box, so after the handler only their number is used.
    QList<QAbstractButton*> buttons{};
    ModalResponder responder;
    responder.Expect([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      QVERIFY(box);
      shownTitle = box->windowTitle();
      shownText = box->text();
      shownIcon = box->icon();
      buttons = box->buttons();
      // Pressing OK ends the modal box; left open, it would keep the test waiting.
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });

    int handled = 0;
    Thrower thrower([&] {
      // Counted before the throw, since nothing after Raise runs.
      ++handled;
      Raise(raised);
    });
    QEvent event(QEvent::User);
    // sendEvent delivers at once and leaves the event with the caller, so it can live on the
    // stack. postEvent below takes ownership, hence the new.
    QCoreApplication::sendEvent(&thrower, &event);
    // The event loop carries on: a second event reaches the same handler.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // The second event raises again and its box needs an answer too. This handler records nothing,
    // so the values checked below are those of the first box.
    responder.Expect([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    QTRY_COMPARE(handled, 2);
    QTRY_COMPARE(responder.Pending(), 0);

    QCOMPARE(shownText, text);
    QCOMPARE(shownTitle, QCoreApplication::applicationName());
    QCOMPARE(shownIcon, QMessageBox::Critical);
    QCOMPARE(buttons.size(), 1);
    QVERIFY(responder.Unexpected().isEmpty());
  }

  void iconFilesHoldTheSame32x32Picture() {
    QImage png(QStringLiteral(":/MAINICON.png"));
    QImage ico(QStringLiteral(XORDECODE_UI_RESOURCES "/MAINICON.ico"));
    QCOMPARE(png.size(), QSize(32, 32));
    QCOMPARE(ico.size(), QSize(32, 32));
    // One common 32-bit format makes the pixel values comparable, however each file stores its
    // colours.
    png = png.convertToFormat(QImage::Format_ARGB32);
    ico = ico.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const QRgb p = png.pixel(x, y), i = ico.pixel(x, y);
        QCOMPARE(qAlpha(p), qAlpha(i));
        // Colour under a fully transparent pixel is invisible and may differ between the files, so
        // it is neither compared nor counted.
        if (qAlpha(p) != 0) {
          QCOMPARE(p, i);
          colours.insert(p);
        }
      }
    }
    // More than one colour rules out a blank or uniform picture; 16 is the most that 4 bits a
    // pixel can index.
    QVERIFY(colours.size() > 1);
    QVERIFY(colours.size() <= 16);

    // The icon's own header: one 32 x 32 picture of 16 colours at 4 bits a pixel.
    QFile file(QStringLiteral(XORDECODE_UI_RESOURCES "/MAINICON.ico"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The 6-byte icon header and the 16-byte entry of the first picture: 6 + 16 = 22.
    const QByteArray head = file.read(22);
    // The length is given because the bytes include zeros. They are three little-endian words:
    // reserved 0, type 1 for an icon, one picture.
    QCOMPARE(head.left(6), QByteArray("\0\0\1\0\1\0", 6));
    QCOMPARE(static_cast<unsigned char>(head[6]), 32u);
    QCOMPARE(static_cast<unsigned char>(head[7]), 32u);
    QCOMPARE(static_cast<unsigned char>(head[8]), 16u);
    // Bytes 12 and 13 hold the bits per pixel, low byte first.
    QCOMPARE(static_cast<unsigned char>(head[12]), 4u);
  }

  void commandLineOpensAFileOrAnswersHelpAndVersion_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("openWindow");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("toStandardOutput");
    QTest::addColumn<QString>("textStart");
    // Where a window opens, the test stops after the file name, so the last three columns of such
    // rows are not checked.
    QTest::newRow("nothing") << QStringList{} << true << "" << 0 << true << "";
    QTest::newRow("a file") << QStringList{"dump.bin"} << true << "dump.bin" << 0 << true << "";
    QTest::newRow("the first of several files") << QStringList{"a.bin", "b.bin"} << true << "a.bin" << 0 << true << "";
    QTest::newRow("an existing file named like an option") << QStringList{"-notes.bin"} << true << "-notes.bin" << 0 << true << "";
    QTest::newRow("--help") << QStringList{"--help"} << false << "" << 0 << true << "Usage: ";
    QTest::newRow("-h") << QStringList{"-h"} << false << "" << 0 << true << "Usage: ";
    QTest::newRow("--version") << QStringList{"--version"} << false << "" << 0 << true
                               << "xordecode " XORDECODE_PROJECT_VERSION "\nCopyright ";
    // The message names the option without its leading dashes.
    QTest::newRow("unknown option") << QStringList{"--verbose"} << false << "" << 2 << false
                                    << "Unknown option 'verbose'.\n\nUsage: ";
    QTest::newRow("a missing file named like an option") << QStringList{"-missing.bin"} << false << "" << 2 << false
                                                          << "Unknown option 'missing.bin'.\n\nUsage: ";
  }
  void commandLineOpensAFileOrAnswersHelpAndVersion() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, openWindow);
    QFETCH(QString, file);
    QFETCH(int, exitCode);
    QFETCH(bool, toStandardOutput);
    QFETCH(QString, textStart);
    QTemporaryDir dir;
    // Makes the "-notes.bin" row name a real file; "-missing.bin" is never created, so it counts
    // as an option.
    QFile existing(dir.filePath(QStringLiteral("-notes.bin")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const CommandLineAnswer answer = ReadCommandLine(QStringList{"xordecode"} + arguments);
    // Restored before the comparisons, because a failing one returns at once and would leave later
    // tests in a folder about to be deleted.
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(answer.openWindow, openWindow);
    QCOMPARE(answer.file, file);
    if (openWindow) return;
    QCOMPARE(answer.exitCode, exitCode);
    QCOMPARE(answer.toStandardOutput, toStandardOutput);
    QVERIFY2(answer.text.startsWith(textStart), qPrintable(answer.text));
    // Selects the help and unknown-option rows; the version text need not list the options.
    if (textStart.contains("Usage: ") || textStart.isEmpty()) {
      QVERIFY2(answer.text.contains("--help") && answer.text.contains("--version"), qPrintable(answer.text));
    }
  }

  // The program itself prints and ends, without a window.
  void programPrintsHelpAndVersionAndRefusesUnknownOptions() {
    struct Case {
      QString argument;
      int exitCode;
      QString out;  // the start of standard output
      QString err;  // the start of standard error
    };
    // An empty string here means the stream must stay empty, not that its content is ignored.
    const QList<Case> cases = {
        {"--help", 0, "Usage: ", ""},
        {"--version", 0, "xordecode " XORDECODE_PROJECT_VERSION "\n", ""},
        {"--no-such-option", 2, "", "Unknown option 'no-such-option'.\n\nUsage: "},
    };
    // Qt's own notes about the session have no place in the expected output.
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is passed on unchanged. A fresh private folder keeps Qt from
    // warning on standard error, which would break the rows expecting nothing there.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const Case& c : cases) {
      QProcess program;
      program.setProcessEnvironment(environment);
      program.start(QStringLiteral(XORDECODE_WINDOW_EXE), {c.argument});
      // False on a timeout after 60 seconds, and also when the program could not be started.
      QVERIFY2(program.waitForFinished(60000), qPrintable(c.argument));
      // Checked first, as an exit code means nothing after a crash.
      QCOMPARE(program.exitStatus(), QProcess::NormalExit);
      QCOMPARE(program.exitCode(), c.exitCode);
      const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
      const QString err = QString::fromLocal8Bit(program.readAllStandardError());
      QVERIFY2(c.out.isEmpty() ? out.isEmpty() : out.startsWith(c.out), qPrintable(c.argument + ": " + out));
      QVERIFY2(c.err.isEmpty() ? err.isEmpty() : err.startsWith(c.err), qPrintable(c.argument + ": " + err));
    }
  }

  // Wayland shells find the installed entry, and its icon, by this name.
  void desktopFileNameIsTheInstalledEntry() {
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.xordecode.xordecode"));
  }
};

// Builds the application by hand because the tests check what DecoderApplication sets up, such as
// its name and error display. It must exist before the tests run.
int main(int argc, char* argv[]) {
  DecoderApplication application(argc, argv);
  ApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "application_test.moc"
