// The hex view widget: its components, what it shows of the core view, and
// the clicks, keys and scrolling it passes on.
#include "ui/hex_view_pane.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWheelEvent>

#include <string>
#include <vector>

namespace tessary {
namespace {

// ram and chip are declared before the view that takes them, and the view before the pane that
// shows it.
struct HexViewPaneTest : ::testing::Test {
  Ram_File_Info_Struct ram;
  Prj_Info_Struct chip;
  HexView view{ram, chip};
  HexViewPane pane{view};
  std::vector<QString> checksum_texts;

  void SetUp() override {
    // Every checksum text the pane emits is collected, so tests can count the texts and read the
    // last one.
    QObject::connect(&pane, &HexViewPane::checkSumTextChanged,
                     [this](const QString& text) { checksum_texts.push_back(text); });
    // The pane is sized and shown so that it lays out, and the view then knows how many rows fit.
    pane.resize(700, 500);
    pane.show();
  }

  void LoadChip(std::uint32_t size) {
    ASSERT_EQ(ResetBufferAndView(view, size).status, BufferStatus::Ok);
    // Byte i holds i, wrapping every 256, so each digit pair shows its own offset. The redraw
    // pushes the new data into the panes.
    for (std::uint32_t i = 0; i < size; ++i) ram.Data[i] = static_cast<std::uint8_t>(i);
    view.RedrawHexView();
  }

  // A left click on the hexadecimal pane just right of the caret position
  // `position`, so the caret lands there.
  void ClickAt(int position) {
    QTextCursor cursor(pane.HexPane()->document());
    cursor.setPosition(position);
    // The centre of the caret rectangle plus one pixel lies just right of the position, so the
    // click places the caret on that position rather than before it.
    const QPoint at = pane.HexPane()->cursorRect(cursor).center() + QPoint(1, 0);
    QWidget* viewport = pane.HexPane()->viewport();
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    // A press and then a release, both sent to the viewport, make one whole left click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QApplication::sendEvent(viewport, &release);
  }

  void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(pane.HexPane(), &event);
  }

  // The characters the pane marks as selected.
  QString Marked() {
    const auto marks = pane.HexPane()->extraSelections();
    // Only the first extra selection is read. With no mark, Marked gives an empty string and
    // MarkedAt gives -1.
    return marks.isEmpty() ? QString() : marks.front().cursor.selectedText();
  }
  int MarkedAt() {
    const auto marks = pane.HexPane()->extraSelections();
    return marks.isEmpty() ? -1 : marks.front().cursor.selectionStart();
  }
};

TEST_F(HexViewPaneTest, HasTheNamedComponentsAndHeaders) {
  for (const char* name : {"reDownFileAddr", "reDownFile", "reDownFileAscii"}) {
    auto* edit = pane.findChild<QTextEdit*>(name);
    ASSERT_NE(edit, nullptr) << name;
    EXPECT_TRUE(edit->isReadOnly()) << name;
    EXPECT_TRUE(edit->font().fixedPitch()) << name;
  }
  EXPECT_NE(pane.findChild<QScrollBar*>("sbDownFile"), nullptr);
  const std::pair<const char*, const char*> headers[] = {
      {"RichEdit5", "ADDR"},
      {"RichEdit2", "0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F"},
      {"RichEdit3", "ASCII"},
  };
  for (const auto& [name, text] : headers) {
    auto* label = pane.findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->text(), QString::fromLatin1(text));
  }
  // The hexadecimal pane holds a full row without clipping.
  const QFontMetrics metrics(pane.HexPane()->font());
  // One row is 48 characters: 16 bytes, each two digits and a blank.
  EXPECT_GE(pane.HexPane()->viewport()->width(), metrics.horizontalAdvance(QString(48, '0')));
}

TEST_F(HexViewPaneTest, ShowsTheCoreTextsAndScrollRange) {
  // Start address 0x1000 shifts only the address column. The 20 bytes make a full row and a row of
  // 4, and every byte is below 0x20, so the ASCII pane shows dots. The scroll maximum equals the
  // byte count, a step is one row, and a page is the visible rows.
  chip.RamStartAddr = 0x1000;
  LoadChip(20);
  EXPECT_EQ(pane.AddrPane()->toPlainText(), "00001000H  \n00001010H  ");
  EXPECT_EQ(pane.HexPane()->toPlainText(),
            "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n10 11 12 13 ");
  EXPECT_EQ(pane.AsciiPane()->toPlainText(), "................\n....");
  EXPECT_EQ(pane.ScrollBar()->maximum(), 20);
  EXPECT_EQ(pane.ScrollBar()->singleStep(), 16);
  EXPECT_EQ(pane.ScrollBar()->pageStep(), static_cast<int>(view.VisibleRows() * 16))
      << "a page is the rows shown";
  ASSERT_FALSE(checksum_texts.empty());
  EXPECT_EQ(checksum_texts.back(), "CheckSum:000013ECH");  // 20 bytes of 0xFF
}

TEST_F(HexViewPaneTest, ClickSelectsADigitAndTypingEditsIt) {
  LoadChip(64);
  ClickAt(2);  // the blank after byte 0
  // Position 2 holds no digit, so the selection moves on to 3, the high digit of byte 1.
  EXPECT_EQ(view.Selection(), 3u);
  EXPECT_EQ(MarkedAt(), 3);
  EXPECT_EQ(Marked(), "0");

  checksum_texts.clear();
  const std::uint32_t before = ByteSum(0, ram.Data);
  // Typing A and then 5 replaces byte 1's 0x01 with 0xA5 one digit at a time, and the caret moves
  // to 6, the high digit of byte 2. Each digit emits one checksum text; the last is the old sum
  // with 0x01 swapped for 0xA5.
  Type(Qt::Key_A);
  Type(Qt::Key_5);
  EXPECT_EQ(ram.Data[1], 0xA5);
  EXPECT_EQ(pane.HexPane()->toPlainText().left(6), "00 A5 ");
  EXPECT_EQ(MarkedAt(), 6);
  ASSERT_EQ(checksum_texts.size(), 2u);
  EXPECT_EQ(checksum_texts.back().toStdString(), CheckSumPanelText(before - 0x01 + 0xA5));
}

TEST_F(HexViewPaneTest, AnEditShowsItsCharacterAtOnce) {
  LoadChip(64);
  // Byte 17 is row 1, column 1, so 0x41 shows as "A" on the second ASCII line. Byte 0 then gets
  // 0x7E, which shows as "~".
  ClickAt(PositionOf({17, DigitPlace::High}));
  Type(Qt::Key_4);
  Type(Qt::Key_1);
  EXPECT_EQ(pane.AsciiPane()->toPlainText().split('\n')[1], QString(".A..............")) << "0x41";
  ClickAt(0);
  Type(Qt::Key_7);
  Type(Qt::Key_E);
  EXPECT_EQ(pane.AsciiPane()->toPlainText().split('\n')[0], QString("~...............")) << "0x7E";
}

TEST_F(HexViewPaneTest, ModifiersAndTheKeypadFollowTheKeyCodes) {
  LoadChip(64);
  ClickAt(0);
  Type(Qt::Key_B, Qt::ControlModifier);  // Ctrl does not stop a digit
  Type(Qt::Key_3, Qt::KeypadModifier);   // keypad 3 reads as "c"
  EXPECT_EQ(ram.Data[0], 0xBC);
  Type(Qt::Key_0, Qt::KeypadModifier);  // keypad 0 is no digit
  // After the two digits, keypad 0, the Right arrow and G together leave byte 1 at its 0x01 and
  // the mark at position 3.
  Type(Qt::Key_Right);
  Type(Qt::Key_G);
  EXPECT_EQ(ram.Data[1], 0x01);
  EXPECT_EQ(MarkedAt(), 3);
}

TEST_F(HexViewPaneTest, ClickPastTheLastDigitMarksNothing) {
  LoadChip(20);
  ClickAt(0);
  ASSERT_EQ(MarkedAt(), 0);
  // Row 0 takes 48 characters and a newline, so row 1 starts at 49 and its "13 " ends with the
  // blank at 60. A click right of that blank has no digit to land on and clears the mark.
  ClickAt(60);
  EXPECT_EQ(view.Selection(), std::nullopt);
  EXPECT_EQ(MarkedAt(), -1);
}

TEST_F(HexViewPaneTest, ScrollBarMovesTheViewAndLoadersDoNotScroll) {
  LoadChip(64 * 1024);
  // 65536 is the bar's maximum for 64 KiB. The view top is clamped so that the visible rows end
  // with the buffer's last row.
  pane.ScrollBar()->setValue(65536);
  const std::uint32_t end_top = 65536 - view.VisibleRows() * kBytesPerRow;
  EXPECT_EQ(ram.ViewTop, end_top);
  EXPECT_TRUE(pane.AddrPane()->toPlainText().startsWith(
      QString::fromStdString(AddressLine(0, end_top))));

  // A loader putting the bar back to 0 leaves the view where it is.
  view.SetScrollPosition(0);
  EXPECT_EQ(pane.ScrollBar()->value(), 0);
  EXPECT_EQ(ram.ViewTop, end_top);
}

// The end of the scroll bar shows the chip's last row whole, whatever the
// pane's height.
TEST_F(HexViewPaneTest, TheLastRowIsVisibleAtTheEndOfTheScrollBar) {
  LoadChip(64 * 1024);
  // At each height the pane is laid out first, and only then is the bar sent to its end.
  for (const int height : {200, 330, 345, 500, 900}) {
    pane.resize(700, height);
    QApplication::processEvents();
    pane.ScrollBar()->setValue(pane.ScrollBar()->maximum());
    QTextEdit* addresses = pane.AddrPane();
    const QStringList lines = addresses->toPlainText().split('\n');
    // 0xFFF0 is the start of the last 16-byte row of a 64 KiB buffer.
    const int last = static_cast<int>(lines.indexOf(QString::fromStdString(AddressLine(0, 0xFFF0))));
    ASSERT_GE(last, 0) << "height " << height;
    const QTextBlock block = addresses->document()->findBlockByNumber(last);
    const QRectF rect = addresses->document()->documentLayout()->blockBoundingRect(block);
    EXPECT_LE(rect.bottom(), addresses->viewport()->height()) << "height " << height;
    // The viewport may hold at most two rows more than the view counts as visible.
    EXPECT_GE(view.VisibleRows() + 2, static_cast<std::uint32_t>(addresses->viewport()->height() /
                                                                  rect.height()))
        << "height " << height << ": the clamp leaves no more than a row or two empty";
  }
}

TEST_F(HexViewPaneTest, WheelOverAPaneMovesTheScrollBar) {
  LoadChip(64 * 1024);
  QWidget* viewport = pane.AsciiPane()->viewport();
  // A delta of -120 is one wheel notch downward, which should move the bar away from 0.
  QWheelEvent wheel(QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  EXPECT_GT(pane.ScrollBar()->value(), 0);
  EXPECT_EQ(ram.ViewTop,
            ViewTopForScroll(static_cast<std::uint32_t>(pane.ScrollBar()->value()), ram.DataLen));
  EXPECT_GT(ram.ViewTop, 0u);
}

// On a tall or maximised window the end of the scroll bar shows the last
// row: the data has ceil(size / 16) rows, the last at (rows - 1) * 16 with
// size - (rows - 1) * 16 bytes, and it is drawn inside the pane.
TEST_F(HexViewPaneTest, TheLastRowIsReachableAtEveryHeightAndSize) {
  struct Size {
    std::uint32_t bytes;
    std::uint32_t last_row;
    int last_row_bytes;
  } sizes[] = {
      {8u << 20, 0x7FFFF0, 16},
      {(8u << 20) - 8, 0x7FFFF0, 8},
      {65536 + 1, 0x10000, 1},
      {1000, 992, 8},
  };
  for (const int height : {300, 1200, 2150}) {
    for (const Size& size : sizes) {
      SCOPED_TRACE(testing::Message() << height << " px, " << size.bytes << " bytes");
      LoadChip(size.bytes);
      pane.resize(700, height);
      QApplication::processEvents();
      pane.ScrollBar()->setValue(pane.ScrollBar()->maximum());
      QTextEdit* addresses = pane.AddrPane();
      const QStringList lines = addresses->toPlainText().split('\n');
      // The address pane's last line must be the data's last row. The ASCII pane's last line must
      // be exactly as long as that row's byte count.
      const int last = static_cast<int>(lines.size()) - 1;
      ASSERT_EQ(lines[last], QString::fromStdString(AddressLine(0, size.last_row)));
      EXPECT_EQ(pane.AsciiPane()->toPlainText().split('\n').back().size(), size.last_row_bytes);
      const QTextBlock block = addresses->document()->findBlockByNumber(last);
      EXPECT_LE(addresses->document()->documentLayout()->blockBoundingRect(block).bottom(),
                addresses->viewport()->height());
    }
  }
  EXPECT_GT(view.VisibleRows(), kMaxRowsDrawn) << "2150 px hold more rows than 56";
}

// A notch of the wheel moves the system's lines per notch (three here), a
// touchpad's eighths add up to rows, and the bar never leaves its range.
TEST_F(HexViewPaneTest, TheWheelScrollsRowsPerNotch) {
  LoadChip(64 * 1024);
  // With three lines per notch, a full notch of 120 moves three rows of 16 bytes, which is 48.
  QApplication::setWheelScrollLines(3);
  struct Case {
    std::vector<int> deltas;
    int value;
  } cases[] = {
      {{-120}, 48},  {{-60, -60}, 48}, {{-40}, 16},     {{-20, -20}, 16},
      {{-240}, 96},  {{-120, 120}, 0}, {{120}, 0},      {{-120, -120, 120}, 48},
  };
  for (const Case& c : cases) {
    // Every case starts from the top of the buffer.
    pane.ScrollBar()->setValue(0);
    QWidget* viewport = pane.HexPane()->viewport();
    for (const int delta : c.deltas) {
      QWheelEvent wheel(QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), QPoint(),
                        QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &wheel);
    }
    EXPECT_EQ(pane.ScrollBar()->value(), c.value) << c.deltas.size() << " turns";
    // The view top equals the bar's value, since the bar counts bytes here.
    EXPECT_EQ(ram.ViewTop, static_cast<std::uint32_t>(c.value));
  }
}

TEST_F(HexViewPaneTest, HugeBuffersScrollInWholeRows) {
  // 0xFFFFFFF0 bytes do not fit an int bar, so the bar counts rows instead: 0xFFFFFFF0 / 16 gives
  // the maximum 0x0FFFFFFF, and a value of 0x100 is 0x1000 bytes.
  view.SetScrollMaximum(0xFFFFFFF0u);
  EXPECT_EQ(pane.ScrollBar()->maximum(), 0x0FFFFFFF);
  pane.ScrollBar()->setValue(0x100);
  EXPECT_EQ(view.ScrollPosition(), 0x1000u);
}

TEST(HexViewPaneKeys, QtKeysMapToTheKeyCodesTheCoreReads) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::uint32_t code;
  } cases[] = {
      {Qt::Key_0, Qt::NoModifier, 0x30},      {Qt::Key_9, Qt::NoModifier, 0x39},
      {Qt::Key_A, Qt::NoModifier, 0x41},      {Qt::Key_F, Qt::ShiftModifier, 0x46},
      {Qt::Key_A, Qt::ControlModifier, 0x41}, {Qt::Key_Z, Qt::NoModifier, 0x5A},
      {Qt::Key_0, Qt::KeypadModifier, 0x60},  {Qt::Key_1, Qt::KeypadModifier, 0x61},
      {Qt::Key_6, Qt::KeypadModifier, 0x66},  {Qt::Key_9, Qt::KeypadModifier, 0x69},
      {Qt::Key_Left, Qt::NoModifier, 0},      {Qt::Key_Space, Qt::NoModifier, 0},
      {Qt::Key_Return, Qt::NoModifier, 0},    {Qt::Key_F1, Qt::NoModifier, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexViewPane::VirtualKeyFromQt(c.key, c.modifiers), c.code) << c.key;
  }
}

}  // namespace
}  // namespace tessary
