#pragma once

#include "color_scheme.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// The application's single theme, built from the brightness setting. QML
// reads the animated copy in Theme.qml; this object holds the targets.
class GlobalTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

#define VESK_ROLE_PROPERTY(name) Q_PROPERTY(QColor name READ name NOTIFY changed)
    VESK_COLOR_ROLES(VESK_ROLE_PROPERTY)
#undef VESK_ROLE_PROPERTY
    Q_PROPERTY(QColor buttonColor READ buttonColor NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    // Whether the last rebuild is to be shown as a cross-fade: only when a
    // window already shows the colours it replaces.
    Q_PROPERTY(bool fades READ fades NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    static constexpr QRgb seed = 0xFF3F51B5;

    static GlobalTheme *instance();
    static GlobalTheme *create(QQmlEngine *, QJSEngine *);

    // Where the brightness comes from (the shell gives the settings'); the
    // theme is light until one is given.
    static void setDarkSource(std::function<bool()> dark);
    // Rebuilds the theme for the brightness its source gives.
    Q_INVOKABLE static void init();

    // Raised buttons: the primary container at saturation 0.5 (light) or 0.2
    // (dark), same hue and lightness.
    static QColor buttonColorFor(const ColorScheme &scheme, bool dark);

    // Starts reading Montserrat on another thread, for the theme to take
    // when it is first built; the window goes on being set up meanwhile.
    // Needs the application object.
    static void preloadFonts();
    // Waits for a preload no theme has taken: the font database must not be
    // in use when the application object goes.
    static void finishPreload();
    // Loads Montserrat from the resources (or takes what preloadFonts read)
    // and makes it the application's font; says so on the console and keeps
    // the system font when it is missing.
    static QString loadFonts();

    // clang-format off
    const ColorScheme &scheme() const { return m_scheme; }
#define VESK_ROLE_GETTER(name) QColor name() const { return m_scheme.name; }
    VESK_COLOR_ROLES(VESK_ROLE_GETTER)
#undef VESK_ROLE_GETTER
    QColor buttonColor() const { return m_buttonColor; }
    bool dark() const { return m_dark; }
    bool fades() const { return m_fades; }
    QString fontFamily() const { return m_fontFamily; }
    // clang-format on

signals:
    void changed();

private:
    explicit GlobalTheme(QObject *parent = nullptr);
    void rebuild(bool dark);

    ColorScheme m_scheme;
    QColor m_buttonColor;
    bool m_dark = false;
    bool m_fades = false;
    QString m_fontFamily;
};
