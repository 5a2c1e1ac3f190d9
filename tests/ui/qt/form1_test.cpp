// SPDX-License-Identifier: MIT
// The main window driven through its real buttons, dialogs and message boxes.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
#include <system_error>

#include "platform/file_io.h"
#include "platform/file_io_test_seams.h"
#include "rules/messages.h"
#include "modal_responder.h"
#include "support/guess_fixtures.h"
#include "ui/form/form_rules.h"
#include "ui/qt/form1_window.h"
#include "ui/qt/application.h"

namespace {

QLineEdit* Edit(const Form1Window& form, const char* name) { return form.findChild<QLineEdit*>(name); }
QPushButton* Button(const Form1Window& form, const char* name) { return form.findChild<QPushButton*>(name); }

// Clicks a button and lets the window carry out the command.
void Click(const Form1Window& form, const char* button) {
  QTest::mouseClick(Button(form, button), Qt::LeftButton);
  QCoreApplication::processEvents();
}

// Replaces the key box's text by typing, as a user would.
void TypeKey(const Form1Window& form, const QString& text) {
  QLineEdit* edit = Edit(form, "Edit1");
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// Every byte value, in an order that is not the identity.
QByteArray SampleBytes(int size = 3000) {
  QByteArray data(size, '\0');
  for (int i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + 3);
  return data;
}

QByteArray Xored(QByteArray data, unsigned char key) {
  for (auto& byte : data) byte = static_cast<char>(static_cast<unsigned char>(byte) ^ key);
  return data;
}

bool WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString Canonical(const QString& dir) { return QDir(dir).canonicalPath(); }

QStringList Entries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Answers the file dialog with a typed name; *shown gets the name it opened with.
ModalResponder::Handler ConfirmFile(const QString& path, QString* shown = nullptr) {
  return [path, shown](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    QVERIFY2(dialog, w->metaObject()->className());
    if (shown) *shown = dialog->selectedFiles().value(0);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
  };
}

ModalResponder::Handler CancelFileDialog(QString* shown = nullptr) {
  return [shown](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    QVERIFY2(dialog, w->metaObject()->className());
    if (shown) *shown = dialog->selectedFiles().value(0);
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  };
}

struct ShownBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  qsizetype buttons = 0;
};

// Reads a message box and presses its button (OK unless told).
ModalResponder::Handler AnswerBox(ShownBox* shown, QMessageBox::StandardButton answer = QMessageBox::Ok) {
  return [shown, answer](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    QVERIFY2(box, w->metaObject()->className());
    *shown = {box->windowTitle(), box->text(), box->icon(), box->buttons().size()};
    QVERIFY2(box->button(answer), qPrintable(box->text()));
    QTest::mouseClick(box->button(answer), Qt::LeftButton);
  };
}

// Answers the save dialog with path; *folder gets the folder it opened in,
// *name the name it suggested.
ModalResponder::Handler ConfirmSave(const QString& path, QString* folder, QString* name) {
  return [=](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    QVERIFY2(dialog, w->metaObject()->className());
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    *folder = dialog->directory().absolutePath();
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(box);
    *name = box->text();
    box->setText(path);
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
  };
}

// Right-clicks the key box; its menu, or nullptr when none opened.
QMenu* OpenKeyMenu(const Form1Window& form) {
  QLineEdit* edit = Edit(form, "Edit1");
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(edit, &event);
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

bool Show(Form1Window& form) {
  form.show();
  return QTest::qWaitForWindowActive(&form);
}

enum class SourceFault { kDeleted, kReplacedByFolder, kTypedNameOfMissingFile };

// A widget as the form file describes it: its class, name, geometry and the
// properties it sets (texts, yes/no, sizes and points).
struct FormWidget {
  QString className;
  QString name;
  QRect geometry;
  QVariantMap properties;
};

void ReadFormWidget(QXmlStreamReader& xml, QList<FormWidget>& widgets) {
  const qsizetype index = widgets.size();
  FormWidget widget;
  widget.className = xml.attributes().value(QLatin1String("class")).toString();
  widget.name = xml.attributes().value(QLatin1String("name")).toString();
  widgets.append(widget);
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("widget")) {
      ReadFormWidget(xml, widgets);
      continue;
    }
    if (xml.name() != QLatin1String("property")) {
      xml.skipCurrentElement();
      continue;
    }
    const QString property = xml.attributes().value(QLatin1String("name")).toString();
    while (xml.readNextStartElement()) {
      const QString type = xml.name().toString();
      if (type == QLatin1String("string")) {
        widgets[index].properties[property] = xml.readElementText();
      } else if (type == QLatin1String("bool")) {
        widgets[index].properties[property] = xml.readElementText() == QLatin1String("true");
      } else if (type == QLatin1String("rect") || type == QLatin1String("size") || type == QLatin1String("point")) {
        QMap<QString, int> numbers;
        while (xml.readNextStartElement()) numbers[xml.name().toString()] = xml.readElementText().toInt();
        const QRect rect(numbers["x"], numbers["y"], numbers["width"], numbers["height"]);
        if (property == QLatin1String("geometry"))
          widgets[index].geometry = rect;
        else
          widgets[index].properties[property] =
              type == QLatin1String("size") ? QVariant(rect.size()) : type == QLatin1String("point") ? QVariant(rect.topLeft()) : QVariant(rect);
      } else {
        xml.skipCurrentElement();
      }
    }
  }
}

// The widgets of ui/resources/Form1.ui, the form the window is built from,
// read as the test runs: the window first, then its controls.
QList<FormWidget> ReadForm() {
  QFile file(QStringLiteral(XORDECODE_UI_RESOURCES "/Form1.ui"));
  QList<FormWidget> widgets;
  if (!file.open(QIODevice::ReadOnly)) return widgets;
  QXmlStreamReader xml(&file);
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("widget"))
      ReadFormWidget(xml, widgets);
    else if (xml.name() != QLatin1String("ui"))
      xml.skipCurrentElement();
  }
  if (xml.hasError()) widgets.clear();
  return widgets;
}

}  // namespace

Q_DECLARE_METATYPE(SourceFault)
Q_DECLARE_METATYPE(std::errc)

class Form1Test : public QObject {
  Q_OBJECT

 private:
  QString startDir_;
  std::unique_ptr<QTemporaryDir> sourceDir_;  // where the chosen files lie
  std::unique_ptr<QTemporaryDir> elsewhere_;  // the current directory at start

  QString InSource(const QString& name) const { return Canonical(sourceDir_->path()) + '/' + name; }

  // Writes SampleBytes() to dump.bin, shows form and chooses the file with "...".
  bool ShowAndChooseSample(Form1Window& form, ModalResponder& responder) {
    if (!WriteFile(InSource("dump.bin"), SampleBytes()) || !Show(form)) return false;
    responder.Expect(ConfirmFile(InSource("dump.bin")));
    Click(form, "Button2");
    return responder.Pending() == 0;
  }

 private slots:
  void initTestCase() { startDir_ = QDir::currentPath(); }

  void init() {
    SourceFileName.clear();  // every test starts like a fresh run of the program
    sourceDir_ = std::make_unique<QTemporaryDir>();
    elsewhere_ = std::make_unique<QTemporaryDir>();
    QVERIFY(sourceDir_->isValid() && elsewhere_->isValid());
    QVERIFY(QDir::setCurrent(elsewhere_->path()));
  }

  void cleanup() {
    decoding::fileio::SetFaultInjector({});
    QDir::setCurrent(startDir_);
    sourceDir_.reset();
    elsewhere_.reset();
  }

  void startsWithEmptyPathDefaultKeyAndFocusInKeyBox() {
    Form1Window form;
    QVERIFY(Show(form));
    QCOMPARE(Edit(form, "Edit2")->text(), QString());
    QCOMPARE(Edit(form, "Edit1")->text(), QStringLiteral("5A"));
    QCOMPARE(QApplication::focusWidget(), Edit(form, "Edit1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Дюнорет v2.0"));
    // The size and place the form gives its window.
    const QList<FormWidget> file = ReadForm();
    QVERIFY2(!file.isEmpty(), "Form1.ui could not be read");
    QCOMPARE(form.size(), file[0].geometry.size());
    QCOMPARE(form.minimumSize(), file[0].properties.value("minimumSize").toSize());
    QCOMPARE(form.pos(), file[0].properties.value("designedPosition").toPoint());
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pointSize(), 8);
    QVERIFY(form.windowIcon().availableSizes().contains(QSize(32, 32)));
    QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(32, 32)));
  }

  // Each control of the form file, compared with the one the window shows.
  void componentsHaveTheFormGeometryAndTexts_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QVariantMap>("properties");
    const QList<FormWidget> file = ReadForm();
    QVERIFY2(file.size() > 1, "Form1.ui could not be read, or has no controls");
    for (const FormWidget& control : file.mid(1))
      QTest::newRow(qPrintable(control.name)) << control.className << control.geometry << control.properties;
  }
  void componentsHaveTheFormGeometryAndTexts() {
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QVariantMap, properties);
    Form1Window form;
    QVERIFY(Show(form));
    auto* widget = form.findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    if (widget->property("autoSize").toBool()) {
      // Sized to its caption in the font in use, from the designed corner.
      QCOMPARE(widget->pos(), geometry.topLeft());
      QCOMPARE(widget->size(), widget->sizeHint());
    } else {
      QCOMPARE(widget->geometry(), geometry);
    }
    for (auto property = properties.cbegin(); property != properties.cend(); ++property)
      QVERIFY2(widget->property(qPrintable(property.key())) == property.value(),
               qPrintable(property.key() + ": " + widget->property(qPrintable(property.key())).toString() +
                          " in the window, " + property.value().toString() + " in the form"));
  }

  void labelTextFitsItsWidthInTheFontInUse() {
    Form1Window form;
    QVERIFY(Show(form));
    auto* label = form.findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(label);
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    QVERIFY2(needed <= label->contentsRect().width(),
             qPrintable(QStringLiteral("%1 px needed, %2 px wide, face %3")
                            .arg(needed)
                            .arg(label->contentsRect().width())
                            .arg(QFontInfo(label->font()).family())));
  }

  // Where a wider face stands in for the designed one, Label1 grows to its
  // whole caption from its designed corner.
  void labelGrowsToItsCaptionUnderAWiderFace() {
    const QStringList designed = QFont::substitutes(QStringLiteral("MS Sans Serif"));
    QFont::removeSubstitutions(QStringLiteral("MS Sans Serif"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    int needed = 0;
    QRect shown;
    {
      Form1Window form;
      const bool shownOk = Show(form);
      auto* label = form.findChild<QLabel*>(QStringLiteral("Label1"));
      if (shownOk && label) {
        needed = label->fontMetrics().horizontalAdvance(label->text());
        shown = label->geometry();
      }
    }
    QFont::removeSubstitutions(QStringLiteral("MS Sans Serif"));
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), designed);
    QVERIFY2(needed > 92, qPrintable(QStringLiteral("the stand-in face needs only %1 px").arg(needed)));
    QCOMPARE(shown.topLeft(), QPoint(37, 37));
    QVERIFY2(shown.width() >= needed, qPrintable(QStringLiteral("%1 px wide, %2 needed").arg(shown.width()).arg(needed)));
  }

  void tabMovesThroughKeyCreateFilePathAndChooseButtons() {
    Form1Window form;
    QVERIFY(Show(form));
    QCOMPARE(QApplication::focusWidget(), Edit(form, "Edit1"));
    for (const char* next : {"Button1", "Edit2", "Button2", "Edit1"}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
  }

  void typingIntoPathBoxChangesNothingThatIsProcessed() {
    Form1Window form;
    QVERIFY(Show(form));
    WriteFile(InSource("typed.bin"), "abc");
    QLineEdit* path = Edit(form, "Edit2");
    path->setFocus();
    QTest::keyClicks(path, InSource("typed.bin"));
    QCOMPARE(path->text(), QString());

    // Nothing is chosen, so "Create File" still asks for a file.
    ModalResponder responder;
    responder.Expect(CancelFileDialog());
    Click(form, "Button1");
    QCOMPARE(responder.Pending(), 0);
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
    QCOMPARE(Entries(sourceDir_->path()), QStringList{"typed.bin"});
  }

  void firstCreateFileOnlyChoosesAndSecondDecodesBesideTheChosenFile() {
    const QByteArray data = SampleBytes();
    QVERIFY(WriteFile(InSource("dump.bin"), data));
    Form1Window form;
    QVERIFY(Show(form));
    ModalResponder responder;

    responder.Expect(ConfirmFile(InSource("dump.bin")));
    Click(form, "Button1");
    QCOMPARE(responder.Pending(), 0);
    QCOMPARE(Edit(form, "Edit2")->text(), QDir::toNativeSeparators(InSource("dump.bin")));
    QCOMPARE(Entries(sourceDir_->path()), QStringList{"dump.bin"});  // nothing processed yet
    QCOMPARE(Canonical(QDir::currentPath()), Canonical(sourceDir_->path()));

    Click(form, "Button1");  // no dialog this time, and no progress for a small file
    QCOMPARE(ReadFile(InSource("decode.bin")), Xored(data, 0x5A));
    QCOMPARE(responder.WindowsShown(), QStringList{"QFileDialog"});
    QCOMPARE(Entries(sourceDir_->path()), (QStringList{"decode.bin", "dump.bin"}));
    QCOMPARE(Entries(elsewhere_->path()), QStringList());
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  void cancelledDialogKeepsTheChoiceAndShowsItAgain() {
    const QByteArray data = SampleBytes();
    QVERIFY(WriteFile(InSource("kept.dat"), data));
    Form1Window form;
    QVERIFY(Show(form));
    ModalResponder responder;
    responder.Expect(ConfirmFile(InSource("kept.dat")));
    Click(form, "Button2");
    QCOMPARE(Edit(form, "Edit2")->text(), QDir::toNativeSeparators(InSource("kept.dat")));

    // The box is read-only; overwrite its text behind the form's back to see
    // that the cancelled command puts the choice back. The user types another
    // name before cancelling.
    Edit(form, "Edit2")->setText(QStringLiteral("stale"));
    responder.Expect([](QWidget* w) {
      auto* name = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(QStringLiteral("never-confirmed.txt"));
      CancelFileDialog()(w);
    });
    Click(form, "Button2");
    QCOMPARE(Edit(form, "Edit2")->text(), QDir::toNativeSeparators(InSource("kept.dat")));

    QString openedWith;
    responder.Expect(CancelFileDialog(&openedWith));
    Click(form, "Button2");
    QCOMPARE(responder.Pending(), 0);
    QCOMPARE(openedWith, InSource("kept.dat"));  // the last confirmed name, not the cancelled one

    Click(form, "Button1");
    QCOMPARE(ReadFile(InSource("decode.dat")), Xored(data, 0x5A));
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  void cancelledFirstChoiceLeavesNothingChosen() {
    Form1Window form;
    QVERIFY(Show(form));
    ModalResponder responder;
    responder.Expect(CancelFileDialog());
    Click(form, "Button2");
    QCOMPARE(Edit(form, "Edit2")->text(), QString());
    responder.Expect(CancelFileDialog());
    Click(form, "Button1");  // still nothing chosen: asks again
    QCOMPARE(responder.Pending(), 0);
    QCOMPARE(Edit(form, "Edit2")->text(), QString());
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  void changedKeyTakesEffectOnNextCreateFile() {
    const QByteArray data = SampleBytes();
    QVERIFY(WriteFile(InSource("data.raw"), data));
    Form1Window form;
    QVERIFY(Show(form));
    ModalResponder responder;
    responder.Expect(ConfirmFile(InSource("data.raw")));
    Click(form, "Button2");

    Click(form, "Button1");
    QCOMPARE(ReadFile(InSource("decode.raw")), Xored(data, 0x5A));
    TypeKey(form, QStringLiteral("c3"));
    QCOMPARE(Edit(form, "Edit1")->text(), QStringLiteral("c3"));
    Click(form, "Button1");
    QCOMPARE(ReadFile(InSource("decode.raw")), Xored(data, 0xC3));
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  void keyMenuGuessesTheKeyOnceAFileIsChosen_data() {
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<bool>("sure");
    QTest::addColumn<bool>("yes");  // the answer to the question of an unsure guess
    QTest::newRow("PNG image: its signature makes it sure")
        << QByteArray::fromStdString(testsupport::GuessFixtures()[0].bytes) << true << true;
    // A program's bytes without their format's signature: statistics only.
    std::string program = testsupport::fixturebytes::ElfExecutable();
    program.replace(0, 4, "\x01\x02\x03\x04");
    QTest::newRow("binary of no known format: asked, Yes") << QByteArray::fromStdString(program) << false << true;
    QTest::newRow("binary of no known format: asked, No") << QByteArray::fromStdString(program) << false << false;
  }

  void keyMenuGuessesTheKeyOnceAFileIsChosen() {
    QFETCH(QByteArray, plain);
    QFETCH(bool, sure);
    QFETCH(bool, yes);
    QVERIFY(WriteFile(InSource("encoded.bin"), Xored(plain, 0x3C)));
    Form1Window form;
    QVERIFY(Show(form));

    QMenu* menu = OpenKeyMenu(form);
    QVERIFY(menu);
    const QList<QAction*> entries = menu->actions();  // the box's own entries stay
    QVERIFY(std::any_of(entries.begin(), entries.end(),
                        [](const QAction* a) { return a->text().remove(u'&').startsWith(QStringLiteral("Paste")); }));
    QAction* guess = menu->findChild<QAction*>(QStringLiteral("GuessKey"));
    QVERIFY(guess);
    QCOMPARE(guess->text(), QStringLiteral("&Guess key"));  // G underlined, as in the Win32 menu
    // The shortcuts stand beside their entries.
    QCOMPARE(guess->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    QVERIFY(guess->isShortcutVisibleInContextMenu());
    QAction* decodeTo = menu->findChild<QAction*>(QStringLiteral("DecodeTo"));
    QVERIFY(decodeTo && decodeTo->isEnabled());  // before a choice it runs the open dialog first
    QCOMPARE(decodeTo->text(), QStringLiteral("D&ecode to\u2026"));
    QCOMPARE(decodeTo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QVERIFY(decodeTo->isShortcutVisibleInContextMenu());
    QVERIFY(!guess->isEnabled());  // nothing chosen yet
    menu->close();

    ModalResponder responder;
    responder.Expect(ConfirmFile(InSource("encoded.bin")));
    Click(form, "Button2");
    QCOMPARE(responder.Pending(), 0);
    menu = OpenKeyMenu(form);
    QVERIFY(menu);
    guess = menu->findChild<QAction*>(QStringLiteral("GuessKey"));
    QVERIFY(guess && guess->isEnabled());
    ShownBox box;
    if (!sure) responder.Expect(AnswerBox(&box, yes ? QMessageBox::Yes : QMessageBox::No));
    guess->trigger();
    menu->close();
    QLineEdit* key = Edit(form, "Edit1");
    if (yes) {
      QTRY_COMPARE(key->text(), QStringLiteral("3C"));
    } else {
      QTRY_COMPARE(responder.Pending(), 0);
    }
    QCOMPARE(responder.Pending(), 0);
    if (!sure) {
      QCOMPARE(box.title, ApplicationTitle(QCoreApplication::applicationFilePath()));
      QCOMPARE(box.icon, QMessageBox::Question);
      QVERIFY2(box.text.contains(QStringLiteral("Key 3C (")) && box.text.contains(QStringLiteral("\nRunner-up: ")) &&
                   box.text.endsWith(QStringLiteral("Use key 3C?")),
               qPrintable(box.text));
    }
    if (yes) {
      // The replaced key comes back with Ctrl+Z.
      key->setFocus();
      QTest::keyClick(key, Qt::Key_Z, Qt::ControlModifier);
    }
    QCOMPARE(key->text(), QStringLiteral("5A"));
    QVERIFY(!QFile::exists(InSource("decode.bin")));  // guessing decodes nothing
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  // "About xordecode…", the key box menu's last entry: a box over the window
  // with the version, copyright and licence.
  void keyMenuAboutShowsVersionCopyrightAndLicence() {
    Form1Window form;
    QVERIFY(Show(form));
    QMenu* menu = OpenKeyMenu(form);
    QVERIFY(menu);
    QAction* about = menu->findChild<QAction*>(QStringLiteral("About"));
    QVERIFY(about && about->isEnabled());
    QCOMPARE(about->text(), QStringLiteral("About xordecode\u2026"));
    QCOMPARE(menu->actions().last(), about);
    ModalResponder responder;
    ShownBox box;
    responder.Expect(AnswerBox(&box));
    about->trigger();
    menu->close();
    QTRY_COMPARE(responder.Pending(), 0);
    QCOMPARE(box.title, QStringLiteral("About xordecode"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QVERIFY2(box.text.startsWith(QStringLiteral("xordecode " XORDECODE_PROJECT_VERSION "\n")) &&
                 box.text.contains(QStringLiteral("\nCopyright (c) 2026 The xordecode authors\nLicence: MIT License")),
             qPrintable(box.text));
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  void unusableSourceShowsCreateFileErrorAndWindowStaysUsable_data() {
    QTest::addColumn<SourceFault>("fault");
    QTest::addColumn<std::errc>("error");
    QTest::newRow("deleted after choosing") << SourceFault::kDeleted << std::errc::no_such_file_or_directory;
    QTest::newRow("folder in its place") << SourceFault::kReplacedByFolder << std::errc::is_a_directory;
    QTest::newRow("typed name of a missing file")
        << SourceFault::kTypedNameOfMissingFile << std::errc::no_such_file_or_directory;
  }
  void unusableSourceShowsCreateFileErrorAndWindowStaysUsable() {
    QFETCH(SourceFault, fault);
    QFETCH(std::errc, error);
    const QString source = InSource("source.dat");
    const QByteArray data = SampleBytes();
    if (fault != SourceFault::kTypedNameOfMissingFile) QVERIFY(WriteFile(source, data));

    Form1Window form;
    QVERIFY(Show(form));
    ModalResponder responder;
    responder.Expect(ConfirmFile(source));
    Click(form, "Button2");
    QCOMPARE(Edit(form, "Edit2")->text(), QDir::toNativeSeparators(source));  // accepted even if missing
    if (fault != SourceFault::kTypedNameOfMissingFile) QVERIFY(QFile::remove(source));
    if (fault == SourceFault::kReplacedByFolder) QVERIFY(QDir().mkdir(source));

    ShownBox box;
    responder.Expect(AnswerBox(&box));
    Click(form, "Button1");  // the choice stands: no dialog, an error box
    QCOMPARE(responder.Pending(), 0);
    const std::string systemText = decoding::fileio::SystemErrorText(std::make_error_code(error));
    // The system's text, then the full path of the file that failed on a line of its own.
    QCOMPARE(box.text, QString::fromStdString(std::string(decoding::kCreateFileErrorPrefix) + systemText) + u'\n' +
                           QDir::toNativeSeparators(source));
    QCOMPARE(box.title, QStringLiteral("Ошибка"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, 1);
    QVERIFY(!QFile::exists(InSource("decode.dat")));

    // Once the file is there, the same choice is processed.
    if (fault == SourceFault::kReplacedByFolder) QVERIFY(QDir().rmdir(source));
    QVERIFY(WriteFile(source, data));
    Click(form, "Button1");
    QCOMPARE(ReadFile(InSource("decode.dat")), Xored(data, 0x5A));
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  void invalidKeyIsShownOnceAndLeavesOutputUntouched_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    // The message as it is, then what a key is.
    const QString hint = QStringLiteral("\nThe key is a hexadecimal number, for example 5A.");
    QTest::newRow("letters beyond F") << "zz" << "'$zz' is not a valid integer value." + hint;
    QTest::newRow("empty") << "" << "'$' is not a valid integer value." + hint;
    QTest::newRow("leading blank") << " 5A" << "'$ 5A' is not a valid integer value." + hint;
    QTest::newRow("nine digits") << "123456789" << "'$123456789' is not a valid integer value." + hint;
  }
  void invalidKeyIsShownOnceAndLeavesOutputUntouched() {
    QFETCH(QString, key);
    QFETCH(QString, message);
    const QByteArray data = SampleBytes();
    QVERIFY(WriteFile(InSource("in.bin"), data));
    QVERIFY(WriteFile(InSource("decode.bin"), "previous output"));
    Form1Window form;
    QVERIFY(Show(form));
    ModalResponder responder;
    responder.Expect(ConfirmFile(InSource("in.bin")));
    Click(form, "Button2");

    TypeKey(form, key);
    QCOMPARE(Edit(form, "Edit1")->text(), key);
    ShownBox box;
    responder.Expect(AnswerBox(&box));
    Click(form, "Button1");
    QCOMPARE(responder.Pending(), 0);
    QCOMPARE(box.text, message);
    QCOMPARE(box.title, ApplicationTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, 1);
    QCOMPARE(ReadFile(InSource("decode.bin")), QByteArray("previous output"));
    QCOMPARE(Entries(sourceDir_->path()), (QStringList{"decode.bin", "in.bin"}));

    // The window goes on working: a valid key decodes.
    TypeKey(form, QStringLiteral("5A"));
    Click(form, "Button1");
    QCOMPARE(ReadFile(InSource("decode.bin")), Xored(data, 0x5A));
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  void clickQueuedBehindTheErrorDisplayIsDropped() {
    QVERIFY(WriteFile(InSource("twice.bin"), SampleBytes()));
    Form1Window form;
    QVERIFY(Show(form));
    ModalResponder responder;
    responder.Expect(ConfirmFile(InSource("twice.bin")));
    Click(form, "Button2");
    TypeKey(form, QStringLiteral("zz"));

    // Both clicks arrive before the first is handled; the second lands while
    // the first one's error is on screen, where the window takes no clicks.
    ShownBox box;
    responder.Expect(AnswerBox(&box));
    QTest::mouseClick(Button(form, "Button1"), Qt::LeftButton);
    QTest::mouseClick(Button(form, "Button1"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(responder.Pending(), 0);
    QCOMPARE(box.text, QStringLiteral("'$zz' is not a valid integer value.\nThe key is a hexadecimal number, for example 5A."));
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  void stoppingLongDecodeLeavesOldOutputAndNoTemporaryFile_data() {
    QTest::addColumn<bool>("byClosingWindow");
    QTest::newRow("Cancel in the progress dialog") << false;
    QTest::newRow("close box of the window, which then closes") << true;
  }

  void stoppingLongDecodeLeavesOldOutputAndNoTemporaryFile() {
    QFETCH(bool, byClosingWindow);
    // Large and sparse; on /dev/shm when there is one, so the test costs no disk.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/xordecode-ui-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString source = Canonical(dir.path()) + QStringLiteral("/large.bin");
    {
      QFile file(source);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.resize(qint64{512} << 20));
    }
    QVERIFY(WriteFile(Canonical(dir.path()) + QStringLiteral("/decode.bin"), "previous output"));
    // A slow disk: however fast this machine, the decode lasts over a second.
    decoding::fileio::SetFaultInjector([](decoding::fileio::FileOperation op) {
      if (op == decoding::fileio::FileOperation::kRead) QThread::msleep(3);
      return std::error_code{};
    });

    Form1Window form;
    QVERIFY(Show(form));
    ModalResponder responder;
    responder.Expect(ConfirmFile(source));
    Click(form, "Button2");

    int percent = -1, maximum = -1;
    QString keyDuringDecode;
    auto stop = [&](QWidget* w) {
      auto* progress = qobject_cast<QProgressDialog*>(w);
      QVERIFY2(progress, w->metaObject()->className());
      percent = progress->value();
      maximum = progress->maximum();
      // The window takes no input meanwhile: no typing, no second command.
      QTest::keyClicks(Edit(form, "Edit1"), QStringLiteral("7"));
      QTest::mouseClick(Button(form, "Button2"), Qt::LeftButton);
      keyDuringDecode = Edit(form, "Edit1")->text();
      // Clicks that reach the commands anyway (queued before the decode) run
      // here, inside the decode's event handling, and must do nothing.
      Button(form, "Button1")->click();
      Button(form, "Button2")->click();
      QCoreApplication::processEvents();
      if (byClosingWindow) {
        // The close is refused while the decode runs; it cancels the decode.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        return;
      }
      auto* cancel = progress->findChild<QPushButton*>();
      QVERIFY(cancel);
      QTest::mouseClick(cancel, Qt::LeftButton);
    };
    // Handed over once the dialog shows some progress, however slowly this
    // machine gets through the first blocks; closed by the program once the
    // decode has stopped when stopped by the window's close.
    const auto someDone = [](QWidget* w) {
      auto* progress = qobject_cast<QProgressDialog*>(w);
      return progress && progress->value() > 0;
    };
    responder.ExpectWhen(someDone, stop, byClosingWindow);
    Click(form, "Button1");
    QCOMPARE(responder.Pending(), 0);
    QCOMPARE(maximum, 100);
    QVERIFY2(percent > 0 && percent < 100, qPrintable(QString::number(percent)));
    QCOMPARE(keyDuringDecode, QStringLiteral("5A"));
    QCOMPARE(ReadFile(Canonical(dir.path()) + QStringLiteral("/decode.bin")), QByteArray("previous output"));
    QCOMPARE(Entries(dir.path()), (QStringList{"decode.bin", "large.bin"}));
    QVERIFY(!form.findChild<QProgressDialog*>());
    QCOMPARE(form.isVisible(), !byClosingWindow);
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  // A drag carrying local files, over a control or the window itself: the
  // first file is taken as a chosen one; a folder or a remote URL is
  // refused (the drag is not accepted) and nothing changes.
  void droppedFileIsTakenAndFoldersAndRemoteUrlsAreRefused() {
    const QByteArray data = SampleBytes();
    QVERIFY(WriteFile(InSource("dropped.bin"), data));
    QVERIFY(WriteFile(InSource("second.bin"), data));
    Form1Window form;
    QVERIFY(Show(form));
    struct Row {
      const char* what;
      QList<QUrl> urls;
      const char* over;  // the control under the pointer
      bool accepted;
    };
    const QUrl folder = QUrl::fromLocalFile(Canonical(sourceDir_->path()));
    const QList<Row> rows = {
        {"folder", {folder}, "Edit2", false},
        {"remote URL", {QUrl(QStringLiteral("https://example.org/a.bin"))}, "Edit1", false},
        {"file then another, over the key box", {QUrl::fromLocalFile(InSource("dropped.bin")),
                                                  QUrl::fromLocalFile(InSource("second.bin"))}, "Edit1", true},
        {"folder after a file was taken", {folder}, "Button1", false},
    };
    QString shown;  // what the path box should show
    for (const Row& row : rows) {
      QMimeData mime;
      mime.setUrls(row.urls);
      QWidget* over = form.findChild<QWidget*>(row.over);
      const QPoint at = over->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(over, &enter);
      QVERIFY2(enter.isAccepted() == row.accepted, row.what);
      if (enter.isAccepted()) {
        QDropEvent drop(QPointF(over->mapTo(&form, at)), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        QVERIFY2(drop.isAccepted(), row.what);
      }
      if (row.accepted) shown = QDir::toNativeSeparators(InSource("dropped.bin"));
      QVERIFY2(Edit(form, "Edit2")->text() == shown, row.what);
      QCOMPARE(Edit(form, "Edit1")->text(), QStringLiteral("5A"));
    }
    // The dropped file is the chosen one: its folder is current, and
    // "Create File" decodes it without a dialog.
    QCOMPARE(Canonical(QDir::currentPath()), Canonical(sourceDir_->path()));
    Click(form, "Button1");
    QCOMPARE(ReadFile(InSource("decode.bin")), Xored(data, 0x5A));
  }

  // After a decode a note beside "Create File" says what was written where,
  // inside the window, taking no focus, and goes by itself.
  void decodeEndsWithANoteBesideCreateFileThatGoesByItself() {
    Form1Window form;
    ModalResponder responder;
    QVERIFY(ShowAndChooseSample(form, responder));
    auto* note = form.findChild<QLabel*>(QStringLiteral("DecodeNote"));
    QVERIFY(note && !note->isVisible());
    Edit(form, "Edit1")->setFocus();
    Click(form, "Button1");
    QCOMPARE(ReadFile(InSource("decode.bin")), Xored(SampleBytes(), 0x5A));
    QTRY_VERIFY(note->isVisible());
    const QString said = QStringLiteral("Wrote decode.bin (2.9 KiB) in ") + QDir::toNativeSeparators(Canonical(sourceDir_->path()));
    QCOMPARE(note->accessibleName(), said);
    QCOMPARE(note->toolTip(), said);
    QVERIFY2(said.startsWith(note->text().section(QChar(0x2026), 0, 0)), qPrintable(note->text()));
    const QRect create = Button(form, "Button1")->geometry();
    QVERIFY(note->geometry().left() > create.right());
    QCOMPARE(note->geometry().top(), create.top());
    QVERIFY(form.rect().contains(note->geometry()));
    QCOMPARE(note->focusPolicy(), Qt::NoFocus);
    QVERIFY(note->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(QApplication::focusWidget() != note);
    QTRY_VERIFY_WITH_TIMEOUT(!note->isVisible(), form::kNoteShownMs + 3000);
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  // "Decode to…" (the menu entry or Ctrl+Shift+S): the save dialog in the
  // documents folder with the decode… name; the output goes where chosen,
  // and Create File writes beside the source again afterwards.
  void decodeToWritesWhereTheSaveDialogSays() {
    Form1Window form;
    ModalResponder responder;
    QVERIFY(ShowAndChooseSample(form, responder));

    QTemporaryDir target;
    const QString chosen = Canonical(target.path()) + QStringLiteral("/plain.bin");
    QString folder, name;
    responder.Expect(ConfirmSave(chosen, &folder, &name));
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Edit(form, "Edit1")->setFocus();
    QTest::keyClick(Edit(form, "Edit1"), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(responder.Pending(), 0);
    QCOMPARE(folder, QDir(QString::fromStdString(form.DocumentsFolder())).absolutePath());
    QCOMPARE(name, QStringLiteral("decode.bin"));
    QTRY_COMPARE(ReadFile(chosen), Xored(SampleBytes(), 0x5A));
    QVERIFY(!QFile::exists(InSource("decode.bin")));
    auto* note = form.findChild<QLabel*>(QStringLiteral("DecodeNote"));
    QTRY_COMPARE(note->accessibleName(), QStringLiteral("Wrote plain.bin (2.9 KiB) in ") + QDir::toNativeSeparators(Canonical(target.path())));

    // The dialog moved no current directory: Create File writes beside the source.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Click(form, "Button1");
    QCOMPARE(ReadFile(InSource("decode.bin")), Xored(SampleBytes(), 0x5A));
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  // Where the output cannot be made, after the error box the window offers
  // another place; Yes leads to the save dialog.
  void anOutputThatCannotBeMadeIsOfferedAnotherPlace() {
    Form1Window form;
    ModalResponder responder;
    QVERIFY(ShowAndChooseSample(form, responder));
    int failures = 1;
    decoding::fileio::SetFaultInjector([&failures](decoding::fileio::FileOperation op) {
      if (op != decoding::fileio::FileOperation::kCreateOutput || failures == 0) return std::error_code{};
      --failures;
      return std::make_error_code(std::errc::read_only_file_system);
    });
    QTemporaryDir target;
    const QString chosen = Canonical(target.path()) + QStringLiteral("/decode.bin");
    ShownBox error, question;
    QString folder, name;
    responder.Expect(AnswerBox(&error));
    responder.Expect(AnswerBox(&question, QMessageBox::Yes));
    responder.Expect(ConfirmSave(chosen, &folder, &name));
    Click(form, "Button1");
    QTRY_COMPARE(responder.Pending(), 0);
    QVERIFY2(error.text.startsWith(QStringLiteral("CreateFile error: ")), qPrintable(error.text));
    QCOMPARE(error.icon, QMessageBox::Critical);
    QCOMPARE(question.text, QStringLiteral("Save the decoded file somewhere else?"));
    QCOMPARE(question.icon, QMessageBox::Question);
    QCOMPARE(name, QStringLiteral("decode.bin"));
    QTRY_COMPARE(ReadFile(chosen), Xored(SampleBytes(), 0x5A));
    QVERIFY(!QFile::exists(InSource("decode.bin")));
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }

  // Where "Guess key" is, and the shortcuts no caption shows: tooltips on
  // the key box and both buttons; Ctrl+O runs "...", Ctrl+G "Guess key",
  // from any control; the captions stay as designed.
  void tooltipsAndShortcutsMakeTheCommandsDiscoverable() {
    QVERIFY(WriteFile(InSource("text.bin"), Xored(QByteArray(testsupport::fixturebytes::EnglishText().c_str()), 0x3C)));
    Form1Window form;
    QVERIFY(Show(form));
    QCOMPARE(Edit(form, "Edit1")->toolTip(),
             QStringLiteral("Hexadecimal key, for example 5A. Right-click: Guess key (Ctrl+G), Decode to\u2026 (Ctrl+Shift+S)"));
    QVERIFY(Button(form, "Button2")->toolTip().contains(QStringLiteral("Ctrl+O")));
    QVERIFY(!Button(form, "Button1")->toolTip().isEmpty());
    QCOMPARE(Button(form, "Button2")->text(), QStringLiteral("..."));
    QCOMPARE(Button(form, "Button1")->text(), QStringLiteral("Create File"));

    ModalResponder responder;
    responder.Expect(ConfirmFile(InSource("text.bin")));
    QTest::keyClick(Button(form, "Button1"), Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(responder.Pending(), 0);
    QCOMPARE(Edit(form, "Edit2")->text(), QDir::toNativeSeparators(InSource("text.bin")));

    QVERIFY(QTest::qWaitForWindowActive(&form));
    Edit(form, "Edit1")->setFocus();
    QTest::keyClick(Edit(form, "Edit1"), Qt::Key_G, Qt::ControlModifier);
    QTRY_COMPARE(Edit(form, "Edit1")->text(), QStringLiteral("3C"));
    QVERIFY2(responder.Unexpected().isEmpty(), qPrintable(responder.Unexpected().join('\n')));
  }
};

int main(int argc, char* argv[]) {
  // Qt's own file dialog, which can be driven without a desktop.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  DecoderApplication application(argc, argv);
  Form1Test test;
  return QTest::qExec(&test, argc, argv);
}

#include "form1_test.moc"
