import QtQuick

// Looks items up the way a user (or a screen reader) sees them: by
// accessible name or by shown text. Searches depth-first through the
// visual children of `root`; popups live under the window's overlay, so
// search the window's contentItem to include them.
QtObject {
    function byName(root, name) {
        return first(root, item => item.Accessible.name === name)
    }

    function allByName(root, name) {
        return all(root, item => item.Accessible.name === name)
    }

    function byText(root, text) {
        return first(root, item => item.text === text)
    }

    function byObjectName(root, objectName) {
        return first(root, item => item.objectName === objectName)
    }

    function first(root, match) {
        if (!root)
            return null
        if (match(root))
            return root
        const children = root.children
        for (let i = 0; i < children.length; ++i) {
            const found = first(children[i], match)
            if (found)
                return found
        }
        return null
    }

    function all(root, match, found) {
        found = found || []
        if (!root)
            return found
        if (match(root))
            found.push(root)
        const children = root.children
        for (let i = 0; i < children.length; ++i)
            all(children[i], match, found)
        return found
    }
}
