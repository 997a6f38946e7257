#include "color_scheme.h"
#include "hct.h"
#include "tonal_palette.h"
#include "tonal_spot_scheme.h"

#include <QTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <tuple>

using color::Hct;
using color::TonalPalette;
using nlohmann::json;

namespace {

// Values printed by scripts/color-reference.mjs from the Material colour
// utilities.
const json &reference()
{
    static const json doc = [] {
        std::ifstream in(VESK_SOURCE_DIR "/tests/fixtures/color_scheme_reference.json");
        return json::parse(in, nullptr, false);
    }();
    return doc;
}

QRgb parseArgb(const std::string &text)
{
    return QString::fromStdString(text).mid(1).toUInt(nullptr, 16);
}

QString hex(QRgb argb)
{
    return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

QStringList roleNames()
{
    QStringList names;
#define VESK_ROLE_NAME(name) names << QStringLiteral(#name);
    VESK_COLOR_ROLES(VESK_ROLE_NAME)
#undef VESK_ROLE_NAME
    return names;
}

QColor roleOf(const ColorScheme &scheme, const QString &role)
{
#define VESK_ROLE_VALUE(name)                                                                                          \
    if (role == QLatin1String(#name))                                                                                  \
        return scheme.name;
    VESK_COLOR_ROLES(VESK_ROLE_VALUE)
#undef VESK_ROLE_VALUE
    return {};
}

// Standard contrast goes through the public entry point, other levels
// through the generator behind it. Each scheme is built once for its rows.
const ColorScheme &schemeFor(QRgb seed, bool dark, double contrast)
{
    static std::map<std::tuple<QRgb, bool, double>, ColorScheme> built;
    const auto key = std::make_tuple(seed, dark, contrast);
    auto it = built.find(key);
    if (it == built.end()) {
        const ColorScheme scheme = contrast == 0.0 ? ColorScheme::tonalSpot(seed, dark)
                                                   : color::TonalSpotScheme::build(seed, dark, contrast);
        it = built.emplace(key, scheme).first;
    }
    return it->second;
}

} // namespace

class TstColorScheme : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!reference().is_discarded(), "the reference fixture is missing or not JSON");
        QVERIFY(!reference()["schemes"].empty());
    }

    void matchesReference_data()
    {
        QTest::addColumn<uint>("seed");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("contrast");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("expected");
        const QStringList roles = roleNames();
        for (const json &scheme : reference()["schemes"]) {
            const std::string seed = scheme["seed"];
            const bool dark = scheme["dark"];
            const double contrast = scheme["contrast"];
            for (const QString &role : roles) {
                // A role the fixture lacks gets an empty expectation and fails.
                const json &values = scheme["roles"];
                const QString expected = values.contains(role.toStdString())
                    ? QString::fromStdString(values[role.toStdString()].get<std::string>())
                    : QString();
                QTest::addRow("%s %s contrast %g %s", seed.c_str(), dark ? "dark" : "light", contrast, qPrintable(role))
                    << uint(parseArgb(seed)) << dark << contrast << role << expected;
            }
        }
    }

    void matchesReference()
    {
        QFETCH(uint, seed);
        QFETCH(bool, dark);
        QFETCH(double, contrast);
        QFETCH(QString, role);
        QFETCH(QString, expected);
        QVERIFY2(!expected.isEmpty(), "no reference value for this role");
        QCOMPARE(hex(roleOf(schemeFor(seed, dark, contrast), role).rgba()), expected);
    }

    // Published Material values for the application's seed, independent of
    // the fixture.
    void knownValuesForApplicationSeed_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("expected");
        QTest::newRow("light primary") << false << "primary"
                                       << "#FF515B92";
        QTest::newRow("light primaryContainer") << false << "primaryContainer"
                                                << "#FFDEE0FF";
        QTest::newRow("dark primary") << true << "primary"
                                      << "#FFBAC3FF";
        QTest::newRow("dark primaryContainer") << true << "primaryContainer"
                                               << "#FF394379";
    }

    void knownValuesForApplicationSeed()
    {
        QFETCH(bool, dark);
        QFETCH(QString, role);
        QFETCH(QString, expected);
        QCOMPARE(hex(roleOf(ColorScheme::tonalSpot(0xFF3F51B5, dark), role).rgba()), expected);
    }

    void hctOfColor_data()
    {
        QTest::addColumn<uint>("argb");
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("chroma");
        QTest::addColumn<double>("tone");
        for (const json &entry : reference()["hct"]) {
            const std::string argb = entry["argb"];
            QTest::newRow(argb.c_str()) << uint(parseArgb(argb)) << entry["hue"].get<double>()
                                        << entry["chroma"].get<double>() << entry["tone"].get<double>();
        }
    }

    void hctOfColor()
    {
        QFETCH(uint, argb);
        QFETCH(double, hue);
        QFETCH(double, chroma);
        QFETCH(double, tone);
        const Hct hct = Hct::fromArgb(argb);
        QVERIFY2(std::abs(hct.hue() - hue) < 1e-9, qPrintable(QString::number(hct.hue(), 'g', 17)));
        QVERIFY2(std::abs(hct.chroma() - chroma) < 1e-9, qPrintable(QString::number(hct.chroma(), 'g', 17)));
        QVERIFY2(std::abs(hct.tone() - tone) < 1e-9, qPrintable(QString::number(hct.tone(), 'g', 17)));
        // And back: a colour's own hue, chroma and tone solve to itself.
        QCOMPARE(hex(Hct::from(hct.hue(), hct.chroma(), hct.tone()).argb()), hex(argb));
    }

    // Requests past the sRGB gamut land on its boundary, as the reference's do.
    void solvesHct_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("chroma");
        QTest::addColumn<double>("tone");
        QTest::addColumn<QString>("expected");
        for (const json &entry : reference()["solved"]) {
            const double hue = entry["hue"], chroma = entry["chroma"], tone = entry["tone"];
            QTest::addRow("H%g C%g T%g", hue, chroma, tone)
                << hue << chroma << tone << QString::fromStdString(entry["argb"].get<std::string>());
        }
    }

    void solvesHct()
    {
        QFETCH(double, hue);
        QFETCH(double, chroma);
        QFETCH(double, tone);
        QFETCH(QString, expected);
        QCOMPARE(hex(Hct::from(hue, chroma, tone).argb()), expected);
    }

    // Every colour of a lattice through the sRGB cube survives the trip
    // through HCT unchanged.
    void roundTripsThroughHct()
    {
        for (int r = 0; r <= 255; r += 17) {
            for (int g = 0; g <= 255; g += 17) {
                for (int b = 0; b <= 255; b += 17) {
                    const QRgb argb = qRgb(r, g, b);
                    const Hct hct = Hct::fromArgb(argb);
                    const QRgb back = Hct::from(hct.hue(), hct.chroma(), hct.tone()).argb();
                    if (back != argb)
                        QFAIL(qPrintable(QStringLiteral("%1 came back as %2").arg(hex(argb), hex(back))));
                }
            }
        }
    }

    void paletteTones_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("chroma");
        QTest::addColumn<double>("tone");
        QTest::addColumn<QString>("expected");
        for (const json &palette : reference()["palettes"]) {
            const double hue = palette["hue"], chroma = palette["chroma"];
            for (const auto &[tone, argb] : palette["tones"].items())
                QTest::addRow("H%g C%g T%s", hue, chroma, tone.c_str())
                    << hue << chroma << std::stod(tone) << QString::fromStdString(argb.get<std::string>());
        }
    }

    void paletteTones()
    {
        QFETCH(double, hue);
        QFETCH(double, chroma);
        QFETCH(double, tone);
        QFETCH(QString, expected);
        QCOMPARE(hex(TonalPalette(hue, chroma).tone(tone)), expected);
    }
};

QTEST_GUILESS_MAIN(TstColorScheme)
#include "tst_widgets_color_scheme.moc"
