import QtQuick

// A label: its text shown as written (never read as markup, as text from the
// service may contain '<'), and read out by screen readers as static text.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
