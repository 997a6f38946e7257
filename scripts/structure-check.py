#!/usr/bin/env python3
"""The application's folders as the code ties them: C++ includes and the QML
types each file uses. Fails on a circle between folders or on a layer that
uses a folder above it; prints each folder with the folders it uses.

Usage: structure-check.py [--print]   (from the repository)
"""
import os
import re
import sys

APP = 'app'
# Lowest first; a layer may use only layers before it in this list.
LAYERS = ['core', 'config', 'links', 'net', 'services', 'platform']
# The top: nothing in the application uses it.
SHELL = 'shell'


# Folders whose own folders are features of their own.
GROUPS = ['creator', 'vrchat']


def folder_of(path):
    parts = os.path.relpath(path, APP).split(os.sep)
    if parts[0] in GROUPS and len(parts) > 2:
        return '/'.join(parts[:2])
    return parts[0]


def main():
    files = []
    for root, _, names in os.walk(APP):
        files += [os.path.join(root, n) for n in names if n.endswith(('.h', '.cpp', '.qml'))]

    # Who defines each header and each QML type.
    header = {}
    qml_type = {}
    for path in files:
        name = os.path.basename(path)
        if name.endswith('.h'):
            header[name] = path
            text = open(path, encoding='utf-8').read()
            for cls in re.findall(r'class\s+(\w+)[^;{]*\{[^}]*?QML_(?:ELEMENT|SINGLETON|NAMED_ELEMENT)', text, re.S):
                qml_type[cls] = path
        elif name.endswith('.qml'):
            qml_type[name[:-4]] = path

    uses = {}
    for path in files:
        text = open(path, encoding='utf-8').read()
        used = set()
        if path.endswith('.qml'):
            # Comments out, so that a type named in prose does not count.
            text = re.sub(r'//[^\n]*', '', text)
            for word in set(re.findall(r'\b([A-Z]\w+)\b', text)):
                if word in qml_type:
                    used.add(qml_type[word])
        else:
            for included in re.findall(r'#include "([^"]+)"', text):
                target = os.path.normpath(os.path.join(os.path.dirname(path), included))
                if not os.path.exists(target):
                    target = header.get(os.path.basename(included))
                if target:
                    used.add(target)
        here = folder_of(path)
        for target in used:
            there = folder_of(target)
            if there != here:
                uses.setdefault(here, {}).setdefault(there, set()).add((path, target))

    problems = []
    for here, targets in sorted(uses.items()):
        for there, pairs in sorted(targets.items()):
            example = '%s -> %s' % sorted(pairs)[0]
            if here in LAYERS and (there not in LAYERS or LAYERS.index(there) > LAYERS.index(here)):
                problems.append('layer %s uses %s above it (%s)' % (here, there, example))
            if there == SHELL:
                problems.append('%s uses the shell (%s)' % (here, example))

    # Circles: a folder that reaches itself.
    def reach(start):
        seen, todo = set(), [start]
        while todo:
            for nxt in uses.get(todo.pop(), {}):
                if nxt not in seen:
                    seen.add(nxt)
                    todo.append(nxt)
        return seen

    for here in sorted(uses):
        for there in sorted(uses[here]):
            if here in reach(there) and here < there:
                back = sorted(uses[there][here])[0] if here in uses.get(there, {}) else ('...', '...')
                problems.append('circle between %s and %s (%s -> %s; back: %s -> %s)'
                                % (here, there, *sorted(uses[here][there])[0], *back))

    if '--print' in sys.argv or problems:
        for here, targets in sorted(uses.items()):
            print('%-12s uses %s' % (here, ', '.join(sorted(targets))))
    for problem in problems:
        print('PROBLEM:', problem)
    if problems:
        return 1
    print('%d folders: no circle, no layer using one above it' % len({folder_of(f) for f in files}))
    return 0


if __name__ == '__main__':
    sys.exit(main())
