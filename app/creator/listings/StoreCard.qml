// The delegates read this file's ids and take their model data only as
// required properties.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Vesk

// The form of one store of a listing: a header that folds it open, the
// product id and, unless every variant counts, the variant ids.
Card {
    id: storeCard

    required property StoreSection section
    property bool expanded: false

    objectName: "store_" + section.key
    width: parent ? parent.width : 0
    padding: 0

    // Shows and hides its content with a 250 ms fade while its height
    // follows.
    component Reveal: Item {
        id: reveal

        property bool shown: false
        default property alias content: holder.data

        width: parent ? parent.width : 0
        height: shown ? holder.childrenRect.height : 0
        opacity: shown ? 1 : 0
        visible: opacity > 0
        clip: true

        Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
        Behavior on opacity { NumberAnimation { duration: 250 } }

        Item {
            id: holder
            width: parent.width
            height: childrenRect.height
        }
    }

    Column {
        width: parent.width

        T.AbstractButton {
            id: header
            width: parent.width
            implicitHeight: 56
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: storeCard.section.title
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: storeCard.expanded = !storeCard.expanded

            background: StateLayer {
                radius: storeCard.radius
                color: Theme.onSurface
                hovered: header.hovered
                pressed: header.down
                focused: header.visualFocus
            }

            contentItem: Row {
                leftPadding: 16
                spacing: 12

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "expand_more"
                    color: Theme.onSurfaceVariant
                    rotation: storeCard.expanded ? 180 : 0
                    Behavior on rotation { NumberAnimation { duration: 250 } }
                }

                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: storeCard.section.title
                    font: Theme.titleMedium
                    color: Theme.onSurface
                    Accessible.ignored: true
                }
            }

            FocusRing {
                visible: header.visualFocus
                targetRadius: storeCard.radius
            }
        }

        Reveal {
            shown: storeCard.expanded

            Column {
                x: 16
                width: parent.width - 32
                spacing: 8
                // Room for the Id field's floating label.
                topPadding: 12
                bottomPadding: 16

                M3TextField {
                    objectName: "productIdField"
                    width: parent.width
                    label: qsTr("Id")
                    text: storeCard.section.productId
                    onTextChanged: storeCard.section.productId = text
                }

                ToggleSwitch {
                    id: everyVariant
                    width: parent.width
                    text: qsTr("Trigger on every product variant?")
                    Accessible.name: text
                    checked: storeCard.section.everyVariant
                    onToggled: storeCard.section.everyVariant = checked
                }

                Reveal {
                    shown: !storeCard.section.everyVariant

                    Card {
                        width: parent.width
                        variant: "outlined"

                        Column {
                            width: parent.width
                            spacing: 16

                            PlainText {
                                text: qsTr("Variants:")
                                font: Theme.titleSmall
                                color: Theme.onSurface
                            }

                            ListView {
                                objectName: "variantFields"
                                width: parent.width
                                height: contentHeight
                                interactive: false
                                // Room for each field's floating label.
                                spacing: 16
                                model: storeCard.section.variants

                                delegate: Item {
                                    id: variantRow

                                    required property int serial
                                    required property string text

                                    width: ListView.view.width
                                    height: variantField.height

                                    M3TextField {
                                        id: variantField
                                        objectName: "variantField"
                                        anchors.left: parent.left
                                        anchors.right: removeButton.left
                                        anchors.rightMargin: 4
                                        label: qsTr("Variant id")
                                        text: variantRow.text
                                        onTextChanged: storeCard.section.setVariant(variantRow.serial, text)
                                    }

                                    IconButton {
                                        id: removeButton
                                        anchors.right: parent.right
                                        anchors.verticalCenter: variantField.verticalCenter
                                        iconName: "remove"
                                        toolTip: qsTr("Remove variant")
                                        onClicked: storeCard.section.removeVariant(variantRow.serial)
                                    }
                                }
                            }

                            IconButton {
                                objectName: "addVariant"
                                iconName: "add"
                                toolTip: qsTr("Add variant")
                                onClicked: storeCard.section.addVariant()
                            }
                        }
                    }
                }
            }
        }
    }
}
