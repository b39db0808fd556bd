// The UI kit's shared pieces: font scaling, reading typed numbers, text boxes set up for Arabic.
#include "backend/backend_error.h"
#include "services/norvo_error.h"
#include "ui/norvo_elided_label.h"
#include "ui/norvo_typed_number.h"
#include "ui/norvo_widget_kit.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QMessageLogContext>
#include <QStringList>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Collects Qt's warnings while alive.
class WarningCapture
{
public:
    // Qt's message handler is one function pointer for the whole process, so the earlier one is
    // kept in a static and put back by the destructor. Only one capture may live at a time: a
    // nested one would overwrite s_previous with handle itself.
    WarningCapture() { s_previous = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(s_previous); }
    static QStringList &messages()
    {
        // Lives on after the capture ends, so a test can read the warnings once the usual handler
        // is back. Nothing here empties it; a test clears it before capturing.
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            messages() << message;
    }
    static inline QtMessageHandler s_previous = nullptr;
};

struct FontCase {
    const char *name;
    int pixelSize;      // 0: the font is sized in points
    qreal pointSize;
    qreal scale;
    int expectedPixels; // 0: expect a point size
    qreal expectedPoints;
};

class FontScaling : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontScaling, EnlargesPixelAndPointSizedFontsWithoutWarnings)
{
    const FontCase c = GetParam();
    QFont font(u"Noto Naskh Arabic"_s);
    // A QFont is sized either in pixels or in points, and setting one unsets the other. The
    // setters also refuse a size of zero with a warning, so the case's unused size is not passed
    // on.
    if (c.pixelSize > 0)
        font.setPixelSize(c.pixelSize);
    else
        font.setPointSizeF(c.pointSize);
    // The list is shared by all cases in the process, so what an earlier one left must go first.
    WarningCapture::messages().clear();
    QFont scaled;
    QFont bold;
    {
        // The capture covers the two calls alone; the block's end restores the handler before
        // anything is checked.
        WarningCapture capture;
        scaled = NorvoWidgetKit::scaled(font, c.scale);
        bold = NorvoWidgetKit::bold(font, c.scale);
    }
    EXPECT_TRUE(WarningCapture::messages().isEmpty()) << WarningCapture::messages().join(u'\n').toStdString();
    for (const QFont &result : {scaled, bold}) {
        if (c.expectedPixels > 0) {
            EXPECT_EQ(result.pixelSize(), c.expectedPixels) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(result.pointSizeF(), c.expectedPoints) << c.name;
        }
    }
    EXPECT_TRUE(bold.bold()) << c.name;
    EXPECT_FALSE(scaled.bold()) << c.name;
}

// 15 px by 1.2 is 18; by 1.15 it is 17.25, which must come out as 17. 12 pt by 1.25 is 15 exactly.
// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Fonts, FontScaling, ::testing::Values(
    FontCase{"pixels", 15, 0, 1.2, 18, 0},
    FontCase{"pixelsRoundedToTheNearest", 15, 0, 1.15, 17, 0},
    FontCase{"pixelsUnchanged", 15, 0, 1.0, 15, 0},
    FontCase{"points", 0, 12, 1.25, 0, 15},
    FontCase{"pointsUnchanged", 0, 10.5, 1.0, 0, 10.5}), [](const auto &info) { return std::string(info.param.name); });

struct NumberCase {
    const char *name;
    QString typed;
    std::optional<int> integer;
    std::optional<double> decimal;
};

class TypedNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TypedNumbers, ReadWesternAndArabicDigitsAlike)
{
    const NumberCase c = GetParam();
    // An empty optional equals only another empty one, so a refused text cannot pass for a 0.
    EXPECT_EQ(NorvoTypedNumber::integer(c.typed), c.integer) << c.name;
    EXPECT_EQ(NorvoTypedNumber::decimal(c.typed), c.decimal) << c.name;
}

// U+0667 U+066B U+0665 is 7, the Arabic decimal separator and 5, so 7.5. U+066C groups thousands,
// and its case expects a refusal, neither 1000 nor 1.0. 9876543210 passes the int limit of
// 2147483647, so only the decimal reading has a value.
INSTANTIATE_TEST_SUITE_P(Digits, TypedNumbers, ::testing::Values(
    NumberCase{"western", u"17"_s, 17, 17.0},
    NumberCase{"arabicIndicOne", u"\u0661"_s, 1, 1.0},
    NumberCase{"arabicIndicAllDigits", u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"_s,
               123456789, 123456789.0},
    NumberCase{"easternArabicIndic", u"\u06F2\u06F5"_s, 25, 25.0},
    NumberCase{"easternAllDigits", u"\u06F9\u06F8\u06F7\u06F6\u06F5\u06F4\u06F3\u06F2\u06F1\u06F0"_s,
               std::nullopt, 9876543210.0}, // beyond int
    NumberCase{"mixedForms", u"1\u0662\u06F3"_s, 123, 123.0},
    NumberCase{"arabicDecimalSeparator", u"\u0667\u066B\u0665"_s, std::nullopt, 7.5},
    NumberCase{"pointSeparator", u"95.25"_s, std::nullopt, 95.25},
    NumberCase{"signAndSpaces", u" -\u0662 "_s, -2, -2.0},
    NumberCase{"empty", u""_s, std::nullopt, std::nullopt},
    NumberCase{"blank", u"   "_s, std::nullopt, std::nullopt},
    NumberCase{"words", u"\u062B\u0627\u0644\u062B"_s, std::nullopt, std::nullopt},
    NumberCase{"digitsThenLetters", u"\u0663a"_s, std::nullopt, std::nullopt},
    NumberCase{"twoSeparators", u"1\u066B2.3"_s, std::nullopt, std::nullopt},
    NumberCase{"arabicThousandsSeparatorIsNotADecimal", u"1\u066C000"_s, std::nullopt, std::nullopt},
    NumberCase{"beyondInt", u"99999999999"_s, std::nullopt, 99999999999.0}),
    [](const auto &info) { return std::string(info.param.name); });

// The first and last columns where the widget draws near-black pixels inside its frame (its
// text); -1 for none.
std::pair<int, int> inkColumns(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    constexpr int frame = 4;
    int first = -1;
    int last = -1;
    for (int x = frame; x < image.width() - frame; ++x) {
        for (int y = frame; y < image.height() - frame; ++y) {
            // Grey runs from 0 for black to 255 for white. One dark pixel is enough for its
            // column, so the scan goes on to the next; first is set once and last moves with each
            // inked column.
            if (qGray(image.pixel(x, y)) < 100) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

class TextBoxes : public ::testing::TestWithParam<bool> {};

// Inside a left-to-right window, as a box may sit before its screen is placed.
TEST_P(TextBoxes, SetUpForArabicStartAtTheRightEdgeInALeftToRightWindow)
{
    const bool multiLine = GetParam();
    auto window = std::make_unique<QWidget>();
    // The direction is the opposite of what the text needs: a box that merely inherited it would
    // start its text at the left.
    window->setLayoutDirection(Qt::LeftToRight);
    auto *column = new QVBoxLayout(window.get());
    QWidget *box = nullptr;
    if (multiLine) {
        auto *edit = new QPlainTextEdit(window.get());
        NorvoWidgetKit::setUpTextBox(edit, 3, 5);
        edit->setPlainText(u"عنوان قصير"_s);
        box = edit;
    } else {
        auto *edit = new QLineEdit(window.get());
        NorvoWidgetKit::setUpTextBox(edit);
        edit->setText(u"عنوان قصير"_s);
        box = edit;
    }
    column->addWidget(box);
    window->resize(600, 300);
    window->show();
    QCoreApplication::processEvents();

    const auto [first, last] = inkColumns(box);
    ASSERT_GE(first, 0);
    EXPECT_GT(first, box->width() / 2) << "the text starts " << first << " px from the left of " << box->width();
    // The text must end within 44 px of the right edge: 40 of slack and 4 for the frame that
    // inkColumns skips.
    EXPECT_GT(last, box->width() - 40 - 4);
    if (auto *edit = qobject_cast<QPlainTextEdit *>(box)) {
        // The height has to stay between the 3 and 5 lines asked for above; the 60 px leave room
        // for what surrounds the lines.
        const int line = edit->fontMetrics().lineSpacing();
        EXPECT_GE(edit->viewport()->height(), 3 * line);
        EXPECT_LE(edit->height(), 5 * line + 60);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextBoxes, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "multiLine" : "oneLine"; });

// A name far longer than its row: the label asks for a few letters only, shows what fits ending
// in "…", and carries the whole name in its tooltip; once the row is wide enough it shows it all.
TEST(ElidedLabel, CutsALongNameToItsRoomWithTheWholeNameInItsTooltip)
{
    const QString name = QString(u"عبدالرحمن "_s).repeated(30).trimmed();
    auto window = std::make_unique<QWidget>();
    window->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(window.get());
    auto *label = new NorvoElidedLabel(name, window.get());
    column->addWidget(label);
    // A layout keeps its window at least as wide as its contents' minimum, so a label asking for
    // the whole name would stretch the row past 300 px and never be cut.
    EXPECT_LT(label->minimumSizeHint().width(), 150);
    window->resize(300, 80);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(label->isElided());
    EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026))) << label->shownText().toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->shownText()), label->width());
    EXPECT_EQ(label->toolTip(), name);
    EXPECT_EQ(label->text(), name);

    // The window keeps its size here: the new text alone has to make the label work out its cut
    // again and drop the tooltip.
    label->setFullText(u"علي حسين"_s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(label->isElided());
    EXPECT_EQ(label->shownText(), u"علي حسين"_s);
    EXPECT_TRUE(label->toolTip().isEmpty());
}

struct WrappableCase
{
    const char *name;
    QString text;
    int breaks; // zero-width spaces added
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failing
// case would be shown as raw bytes.
void PrintTo(const WrappableCase &c, std::ostream *os) { *os << c.name; }

class WrappableText : public ::testing::TestWithParam<WrappableCase> {};

TEST_P(WrappableText, BreaksOnlyRunsTooLongForALine)
{
    const WrappableCase &c = GetParam();
    const QString out = NorvoWidgetKit::wrappable(c.text);
    EXPECT_EQ(out.count(QChar(0x200B)), c.breaks);
    // With the added breaks taken out, the text must be the original, character for character;
    // this needs case texts that hold no U+200B of their own.
    QString back = out;
    back.remove(QChar(0x200B));
    EXPECT_EQ(back, c.text);
}

// Run length decides, not text length: 200 characters of nine-letter words get no break. A run of
// 40 is left whole, and one of 60 gets two breaks, with none added at its end.
INSTANTIATE_TEST_SUITE_P(Texts, WrappableText, ::testing::Values(
    WrappableCase{"words_untouched", QString(u"عبدالرحمن "_s).repeated(20), 0},
    WrappableCase{"forty_letters_untouched", QString(u"a"_s).repeated(40), 0},
    // 41 letters: one break after the 20th and one after the 40th.
    WrappableCase{"a_long_run", QString(u"ب"_s).repeated(41), 2},
    WrappableCase{"a_long_run_between_words", u"الاسم: "_s + QString(u"ب"_s).repeated(60) + u" ثم"_s, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// A request the server never answered reads as the one connection message, whichever client made
// it; an answer's own message, and the services' messages, are left as they are.
TEST(ErrorTexts, AnUnansweredRequestReadsAsTheOneConnectionMessage)
{
    const QString connection = u"تعذر الاتصال بالخادم، تحقق من الاتصال ثم أعد المحاولة"_s;
    const NorvoBackendError unanswered(0, u"Connection refused"_s, u"network_error"_s);
    EXPECT_TRUE(NorvoWidgetKit::isConnectionFailure(unanswered));
    EXPECT_EQ(NorvoWidgetKit::errorText(unanswered), connection);
    EXPECT_EQ(NorvoWidgetKit::errorText(std::make_exception_ptr(unanswered)), connection);

    const NorvoBackendError refused(403, u"غير مسموح"_s, u"42501"_s);
    EXPECT_FALSE(NorvoWidgetKit::isConnectionFailure(refused));
    EXPECT_EQ(NorvoWidgetKit::errorText(refused), u"غير مسموح"_s);
    EXPECT_EQ(NorvoWidgetKit::errorText(NorvoError(u"اكتب اسم الطالب"_s)), u"اكتب اسم الطالب"_s);
    // The code string alone does not make a connection failure: a NorvoError with the same code
    // still counts as a service's own message.
    EXPECT_FALSE(NorvoWidgetKit::isConnectionFailure(NorvoError(u"x"_s, u"network_error"_s)));
}

} // namespace
