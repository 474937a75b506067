// Tamil typing through the real main window: key presses and releases sent to
// the editor, the glyph codes left in the document, what the editor saw during
// the replay and the status bar's echo.

#include "shell_fixture.h"

#include "format/formatting_controls.h"

#include <QApplication>
#include <QComboBox>
#include <QToolButton>

using namespace velmora;
using namespace velmora::test;

namespace {

/// One key of a typed sequence, written as in the test tables:
///   "k", "J" (with Shift), ";" ":" "{" (":" and "{" with Shift),
///   "^K" (a capital without Shift, as Caps Lock gives it), "space", "bs",
///   "F7", "caps" (the Caps Lock key), "ctrl-c", "alt-k", "alt-K" (with Shift),
///   "click" (mouse in the text).
struct Key
{
    Qt::Key key = Qt::Key_unknown;
    // When this is not 0 it decides what is sent and key is ignored; key serves the tokens without
    // a character, such as "bs" and "F7".
    char text = 0;
    Qt::KeyboardModifiers modifiers;
    bool click = false;
};

// The whole-word tokens are compared first, because the last branch takes just the first
// character: without its own case "space" would be typed as "s". A new named key therefore needs a
// case here.
Key parseKey(const QString &token)
{
    Key k;
    if (token == QLatin1String("space"))
        k.text = ' ';
    else if (token == QLatin1String("bs"))
        k.key = Qt::Key_Backspace;
    else if (token == QLatin1String("F7"))
        k.key = Qt::Key_F7;
    else if (token == QLatin1String("caps"))
        k.key = Qt::Key_CapsLock;
    else if (token == QLatin1String("click"))
        k.click = true;
    else if (token.startsWith(QLatin1String("ctrl-"))) {
        // "ctrl-" is five characters long, so the letter is at index 5; for "alt-" below it is at
        // index 4.
        k.text = token.at(5).toLatin1();
        k.modifiers = Qt::ControlModifier;
    } else if (token.startsWith(QLatin1String("alt-"))) {
        k.text = token.at(4).toLatin1();
        k.modifiers = Qt::AltModifier;
        if (QChar::fromLatin1(k.text).isUpper())
            k.modifiers |= Qt::ShiftModifier;
    } else if (token.startsWith(QLatin1Char('^')))
        k.text = token.at(1).toLatin1();
    else {
        k.text = token.at(0).toLatin1();
        const QChar c = token.at(0);
        // QTest does not add Shift by itself, so the characters that need it are named here.
        // Another shifted character in the tables has to be added to this list.
        if (c.isUpper() || c == QLatin1Char(':') || c == QLatin1Char('{') || c == QLatin1Char('"')
            || c == QLatin1Char('}'))
            k.modifiers = Qt::ShiftModifier;
    }
    return k;
}

// The char overload of QTest::keyPress() works out the key code and the text from the character;
// the Qt::Key overload serves keys that have none. A click token has neither and must be handled
// before this call.
void pressKey(QWidget *w, const Key &k)
{
    if (k.text)
        QTest::keyPress(w, k.text, k.modifiers);
    else
        QTest::keyPress(w, k.key, k.modifiers);
}

// Separate from the press, so that type() can start recording between the two and roll() can put
// other keys between them.
void releaseKey(QWidget *w, const Key &k)
{
    if (k.text)
        QTest::keyRelease(w, k.text, k.modifiers);
    else
        QTest::keyRelease(w, k.key, k.modifiers);
}

} // namespace

// One fixture serves all tests: init() opens a new window before each data row and cleanup()
// destroys it, so no typed text or typing mode is carried over.
class TestTamilTyping : public QObject
{
    Q_OBJECT

    ShellFixture fx;
    QStringList seen; ///< what the editor received while recording
    // True only while type() releases its last key. roll() does not set it, so seen stays
    // untouched there.
    bool recording = false;

    /// Types the keys; records what the editor receives during the release
    /// of the last one ("bs" for a backspace key-down, the code of a character).
    void type(const QString &keys)
    {
        const QStringList tokens = keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Cleared at each call, so seen describes the latest type() alone.
        seen.clear();
        for (int i = 0; i < tokens.size(); ++i) {
            const Key k = parseKey(tokens.at(i));
            if (k.click) {
                // Far to the right of the first line: the caret goes to its end.
                QWidget *viewport = fx.editor().viewport();
                QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 10, 5));
                continue;
            }
            pressKey(&fx.editor(), k);
            // Tamil typing does its work at the release: pressing k inserts the Latin letter 107,
            // and letting go sends a backspace and 235. Recording between press and release
            // catches this replay without the original key.
            recording = i == tokens.size() - 1;
            releaseKey(&fx.editor(), k);
            recording = false;
        }
    }

    /// Presses and releases keys in the order given: "k+" down, "k-" up,
    /// "shift+" / "shift-" for the Shift key (held for the keys between),
    /// "click-start" a click at the start of the first line.
    void roll(const QString &events)
    {
        Qt::KeyboardModifiers held;
        for (const QString &event : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (event == QLatin1String("click-start")) {
                QTest::mouseClick(fx.editor().viewport(), Qt::LeftButton, {}, QPoint(1, 5));
                continue;
            }
            const bool down = event.endsWith(QLatin1Char('+'));
            // Takes off the "+" or "-" that tells press from release.
            const QString name = event.chopped(1);
            if (name == QLatin1String("shift")) {
                // The state changes before the Shift event is sent and then goes with the keys
                // that follow, until "shift-" clears it.
                held = down ? Qt::ShiftModifier : Qt::NoModifier;
                if (down)
                    QTest::keyPress(&fx.editor(), Qt::Key_Shift, held);
                else
                    QTest::keyRelease(&fx.editor(), Qt::Key_Shift, held);
                continue;
            }
            // Under Shift the letter itself is the capital, so "k" is sent as "K". Only one-letter
            // names work there: "space" would become "SPACE" and be typed as "S".
            Key k = parseKey(held ? name.toUpper() : name);
            // Overrides what parseKey() chose: a press or release carries the Shift state of its
            // own moment, even if that changed in between.
            k.modifiers = held;
            if (down)
                pressKey(&fx.editor(), k);
            else
                releaseKey(&fx.editor(), k);
        }
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(fx.open());
        // Key 8 is the backspace. Only that key is taken from keyDown; characters are taken from
        // keyPress, so "bs 235" is one entry for each key replayed. The connections end with the
        // editor, so the next test's records are not doubled.
        connect(&fx.editor(), &RichEdit::keyDown, this, [this](quint16 key, unsigned) {
            if (recording && key == 8)
                seen << QStringLiteral("bs");
        });
        connect(&fx.editor(), &RichEdit::keyPress, this, [this](quint8 ch) {
            if (recording)
                seen << QString::number(ch);
        });
        // The editor's first focus turns Tamil typing on.
        QVERIFY(!fx.tamilTyping());
        fx.editor().setFocus(Qt::MouseFocusReason);
        QVERIFY(fx.tamilTyping());
    }

    void cleanup()
    {
        // The window goes first, so that a dialog or an error raised while it is destroyed is
        // still in the lists checked below.
        fx.form.reset();
        QCOMPARE(fx.dialogs.unexpected, QStringList());
        QCOMPARE(fx.dialogs.errors, QStringList());
    }

    // A release first takes back the Latin letter with one backspace. If the vowel changes the
    // consonant before it or goes in front of it, a second backspace removes that too. For "k e"
    // the 235 and the Latin e go and 133 235 are sent; for "k a" the 235 stays and 217 is added.
    void typing_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("replay"); // what the last release sent
        QTest::addColumn<QString>("text");   // the document's codes afterwards
        QTest::addColumn<QString>("status");

        // Single keys.
        QTest::addRow("English k") << "F7 k" << "" << "107" << "107";
        QTest::addRow("k") << "k" << "bs 235" << "235" << "235";
        // One key may give two glyphs; the status bar shows the code of the last character, here
        // 249.
        QTest::addRow("z: two glyphs") << "z" << "bs 246 249" << "246 249" << "249";
        QTest::addRow("Shift+B stays Latin") << "B" << "" << "66" << "66";
        QTest::addRow("Shift+; like ;") << ":" << "bs 183" << "183" << "183";
        QTest::addRow("Shift+[ like [") << "{" << "bs 184" << "184" << "184";
        QTest::addRow("Shift+I") << "I" << "bs 221" << "221" << "221";
        QTest::addRow("Shift+O") << "O" << "bs 131" << "131" << "131";
        QTest::addRow("Caps Lock K is k") << "caps ^K" << "bs 235" << "235" << "235";
        // The control character of Ctrl+C is 3, C being the third letter. It is echoed in the
        // status bar, but the document keeps its 235.
        QTest::addRow("Ctrl+C not replayed, echoed as 3") << "k ctrl-c" << "" << "235" << "3";
        QTest::addRow("Alt+K inserts nothing") << "x alt-k" << "" << "248" << "107";
        QTest::addRow("Alt+Shift+K inserts nothing") << "x alt-K" << "" << "248" << "75";
        // The a gives 225, its code when it stands alone, and not the 217 it gives after a k.
        QTest::addRow("Alt+K forgets the consonant") << "k alt-k a" << "bs 225" << "235 225" << "225";
        QTest::addRow("digit untouched") << "k 7" << "" << "235 55" << "55";
        QTest::addRow("F7 twice restores") << "F7 F7 k" << "bs 235" << "235" << "235";

        // Composition.
        QTest::addRow("k a") << "k a" << "bs 217" << "235 217" << "217";
        QTest::addRow("k e") << "k e" << "bs bs 133 235" << "133 235" << "235";
        // A sign in two parts: 134 goes before the consonant and 217 after it.
        QTest::addRow("k c") << "k c" << "bs bs 134 235 217" << "134 235 217" << "217";
        QTest::addRow("k f") << "k f" << "bs bs 170" << "170" << "170";
        QTest::addRow("k d") << "k d" << "bs bs 136" << "136" << "136";
        QTest::addRow("k x") << "k x" << "bs bs 136 157" << "136 157" << "157";
        QTest::addRow("k s") << "k s" << "bs 218" << "235 218" << "218";
        // The result depends on the consonant: s is added after k as 218, but with g both are
        // replaced by the single code 130.
        QTest::addRow("g s") << "g s" << "bs bs 130" << "130" << "130";
        QTest::addRow("g q") << "g q" << "bs bs 132" << "132" << "132";
        QTest::addRow("Shift+J d") << "J d" << "bs 215" << "189 215" << "215";
        QTest::addRow("Shift+J x") << "J x" << "bs 216" << "189 216" << "216";
        QTest::addRow("Shift+J f") << "J f" << "bs bs 251" << "251" << "251";
        QTest::addRow("Shift+J e") << "J e" << "bs bs 133 189" << "133 189" << "189";
        // Only the last consonant takes part: the backspaces remove the Latin e and the 244 of t,
        // and the 235 of k stays.
        QTest::addRow("k t e") << "k t e" << "bs bs 133 244" << "235 133 244" << "244";
        // The first e uses up the consonant, so the second stands alone as 229.
        QTest::addRow("k e e") << "k e e" << "bs 229" << "133 235 229" << "229";
        QTest::addRow("k Shift+E") << "k E" << "bs 229" << "235 229" << "229";
        QTest::addRow("k Shift+B e") << "k B e" << "bs 229" << "235 66 229" << "229";
        // The Caps Lock key itself does not break the composition, unlike the events in the next
        // group.
        QTest::addRow("Caps Lock then a composes") << "k caps ^A" << "bs 217" << "235 217" << "217";

        // Something else happened between consonant and vowel: no composition.
        QTest::addRow("k space f") << "k space f" << "bs 230" << "235 32 230" << "230";
        QTest::addRow("k Backspace e") << "k bs e" << "bs 229" << "229" << "229";
        // The click leaves the caret where it was, at the end of the line, yet the consonant is
        // forgotten: f stands alone as 230 and does not give 170.
        QTest::addRow("k click f") << "k click f" << "bs 230" << "235 230" << "230";
        QTest::addRow("k F7 F7 f") << "k F7 F7 f" << "bs 230" << "235 230" << "230";
    }

    void typing()
    {
        QFETCH(QString, keys);
        QFETCH(QString, replay);
        QFETCH(QString, text);
        QFETCH(QString, status);

        type(keys);
        QCOMPARE(seen.join(QLatin1Char(' ')), replay);
        QCOMPARE(glyphCodes(fx.editor()), text);
        QCOMPARE(fx.status(), status);
    }

    // Fast typing, where the next key goes down before the last one is up. When k is released the
    // a already stands behind it, so a plain backspace would delete the a. The result must be the
    // same as for keys typed one by one.
    void overlappingKeys_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("afterUndo");
        QTest::addRow("k a") << "k+ a+ k- a-" << "235 217" << "235";
        QTest::addRow("k space") << "k+ space+ k- space-" << "235 32" << "235";
        QTest::addRow("k t") << "k+ t+ k- t-" << "235 244" << "235";
        QTest::addRow("k f ligature") << "k+ f+ k- f-" << "170" << "235";
        QTest::addRow("k a m") << "k+ a+ m+ k- a- m-" << "235 217 237" << "235 217";
        QTest::addRow("a let go first") << "k+ a+ a- k-" << "235 217" << "235";
        // Shift+K gives 190 and Shift+I 221; the vowel does not merge with the letter before it.
        QTest::addRow("under Shift") << "shift+ k+ i+ k- i- shift-" << "190 221" << "190";
        // The backspace takes away the k while it is still held, and its release must not bring it
        // back. The undo shows 235 and not 107, so k had been replaced before it was deleted.
        QTest::addRow("k Backspace") << "t+ t- k+ bs+ k- bs-" << "244" << "244 235";
        // After the click the caret is no longer behind the k, so the release replaces nothing:
        // 107 stays, and the 244 at the start of the line is not harmed.
        QTest::addRow("caret moved while held") << "t+ t- k+ click-start k-" << "244 107" << "244";
    }

    void overlappingKeys()
    {
        QFETCH(QString, events);
        QFETCH(QString, text);
        QFETCH(QString, afterUndo);
        roll(events);
        QCOMPARE(glyphCodes(fx.editor()), text);
        // One undo takes back the last key and its replacement together.
        fx.button("UndoButton")->click();
        QCOMPARE(glyphCodes(fx.editor()), afterUndo);
    }

    void f7FlipsTheMode()
    {
        type(QStringLiteral("F7"));
        QVERIFY(!fx.tamilTyping());
        type(QStringLiteral("F7"));
        QVERIFY(fx.tamilTyping());
    }

    void menuCommandFlipsTheMode()
    {
        type(QStringLiteral("k"));
        fx.item("TamilEnglish1")->trigger();
        QVERIFY(!fx.tamilTyping());
        fx.item("TamilEnglish1")->trigger();
        QVERIFY(fx.tamilTyping());
        // The switch forgets the consonant: f is not composed with k.
        type(QStringLiteral("f"));
        // With the consonant remembered this would be the single code 170, as in the "k f" row.
        QCOMPARE(glyphCodes(fx.editor()), QStringLiteral("235 230"));
        fx.item("TamilEnglish1")->trigger();
        type(QStringLiteral("k"));
        // Switching to English affects new keys only; the glyphs already in the document stay.
        QCOMPARE(glyphCodes(fx.editor()), QStringLiteral("235 230 107"));
    }

    void newDocumentForgetsTheConsonant()
    {
        type(QStringLiteral("k"));
        // Queued before the trigger, since New asks about the modified text at once.
        fx.dialogs.confirmAnswers.push_back(Dialogs::Answer::No);
        fx.item("FileNewItem")->trigger();
        type(QStringLiteral("f"));
        // A remembered k would have given 170, made from a consonant that is not in this document.
        QCOMPARE(glyphCodes(fx.editor()), QStringLiteral("230"));
    }

    void focusBackFromFontBoxTurnsTamilOn()
    {
        type(QStringLiteral("F7"));
        QVERIFY(!fx.tamilTyping());
        TMainFormAccess::formatting(*fx.form).FontName->setFocus(Qt::MouseFocusReason);
        // Makes sure that the focus really left the editor; otherwise the next setFocus() would
        // change nothing and cause no focus event.
        QVERIFY(TMainFormAccess::formatting(*fx.form).FontName->hasFocus());
        fx.editor().setFocus(Qt::MouseFocusReason);
        QVERIFY(fx.tamilTyping());
        type(QStringLiteral("k"));
        QCOMPARE(glyphCodes(fx.editor()), QStringLiteral("235"));
    }

    // The menus used from the keyboard while typing English: the focus visits
    // the menu bar and comes back, which is no enter.
    void keyboardMenusKeepTheMode_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addRow("Alt tapped, Escape") << "alt esc";
        QTest::addRow("Alt+F, Escape, Escape") << "alt+f esc esc";
        QTest::addRow("Alt+E, Escape, Escape") << "alt+e esc esc";
        QTest::addRow("Alt+E, Copy") << "alt+e c";
    }

    void keyboardMenusKeepTheMode()
    {
        QFETCH(QString, steps);
        type(QStringLiteral("F7"));
        QVERIFY(!fx.tamilTyping());
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            // QTest sends a key straight to the widget it is given, so the receiver is looked up
            // again at each step: an open menu if there is one, else the widget with the focus.
            QWidget *popup = QApplication::activePopupWidget();
            QWidget *target = popup ? popup : QApplication::focusWidget();
            QVERIFY(target);
            if (step == QLatin1String("alt"))
                QTest::keyClick(target, Qt::Key_Alt, Qt::AltModifier);
            else if (step.startsWith(QLatin1String("alt+")))
                QTest::keyClick(target, step.at(4).toLatin1(), Qt::AltModifier);
            else if (step == QLatin1String("esc"))
                QTest::keyClick(target, Qt::Key_Escape);
            else
                QTest::keyClick(target, step.at(0).toLatin1());
        }
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_VERIFY(fx.editor().hasFocus());
        QVERIFY(!fx.tamilTyping());
        type(QStringLiteral("k"));
        // The single 107 also shows that no letter used for the menus ended up in the text.
        QCOMPARE(glyphCodes(fx.editor()), QStringLiteral("107"));
    }

    void autoRepeatReplacesOnlyTheLastCharacter()
    {
        // QTest::keyPress() has no parameter for the auto-repeat flag, so the events are built by
        // hand.
        auto send = [this](QEvent::Type type, bool autoRepeat) {
            QKeyEvent event(type, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"), autoRepeat);
            QCoreApplication::sendEvent(&fx.editor(), &event);
        };
        send(QEvent::KeyPress, false);
        // Qt reports a held key as pairs of release and press, both marked as auto-repeat. With
        // the first press this makes three letters.
        for (int i = 0; i < 2; ++i) {
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
        }
        send(QEvent::KeyRelease, false);
        // The marked releases replace nothing; the real one at the end turns the third 107 into
        // 235.
        QCOMPARE(glyphCodes(fx.editor()), QStringLiteral("107 107 235"));
    }

    void ctrlAThenReleasingA_data()
    {
        QTest::addColumn<bool>("ctrlReleasedFirst");
        QTest::addRow("Ctrl held at the release") << false;
        QTest::addRow("Ctrl let go before A") << true;
    }

    void ctrlAThenReleasingA()
    {
        QFETCH(bool, ctrlReleasedFirst);
        type(QStringLiteral("k t"));
        // Ctrl+A selects both glyphs. If the release of A were replayed, its backspace would
        // delete the selection.
        QTest::keyPress(&fx.editor(), 'a', Qt::ControlModifier);
        QCOMPARE(fx.editor().selLength(), 2);
        if (ctrlReleasedFirst) {
            QTest::keyRelease(&fx.editor(), Qt::Key_Control, Qt::ControlModifier);
            // This release carries no modifier and looks like that of an ordinary a, so the event
            // alone cannot show that nothing was typed; that has to be known from the press.
            QTest::keyRelease(&fx.editor(), 'a', Qt::NoModifier);
        } else {
            QTest::keyRelease(&fx.editor(), 'a', Qt::ControlModifier);
        }
        QCOMPARE(glyphCodes(fx.editor()), QStringLiteral("235 244"));
        QCOMPARE(fx.editor().selLength(), 2);
    }

    void oneUndoRemovesOneWholeKey_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("afterUndo");
        QTest::addRow("k t") << "k t" << "235";
        QTest::addRow("k f (composed)") << "k f" << "235";
        // The undo has to put back the consonant that the replay removed, as well as take out the
        // sign.
        QTest::addRow("k e (sign before)") << "k e" << "235";
        // One undo leads to the empty document and not back to the Latin 107, so letter and
        // replacement form one step.
        QTest::addRow("k") << "k" << "";
    }

    void oneUndoRemovesOneWholeKey()
    {
        QFETCH(QString, keys);
        QFETCH(QString, afterUndo);
        type(keys);
        fx.button("UndoButton")->click();
        QCOMPARE(glyphCodes(fx.editor()), afterUndo);
    }

    void readOnlyEditorTakesNoReplay()
    {
        type(QStringLiteral("k"));
        fx.editor().setReadOnly(true);
        type(QStringLiteral("t"));
        // The editor still signals the replayed keys, so seen is filled as usual; read-only stops
        // them at the document. Were the backspace carried out, the 235 checked below would be
        // gone.
        QCOMPARE(seen.join(QLatin1Char(' ')), QStringLiteral("bs 244"));
        QCOMPARE(glyphCodes(fx.editor()), QStringLiteral("235"));
    }
};

// init() and cleanup() run around each data row, so the rows do not depend on their order.
QTEST_MAIN(TestTamilTyping)
#include "tst_tamil_typing.moc"
