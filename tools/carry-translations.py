#!/usr/bin/env python3
"""Gives the entries of a freshly updated .ts file the English they had before.

    carry-translations.py OLD.ts [MORE.ts ...] NEW.ts

lupdate -no-obsolete drops an entry whose text moved to another context (a
class renamed, a text moved to another class) and adds it again, unfinished,
under its new context. Every unfinished entry of NEW.ts whose source text (and
comment) has a finished translation in OLD.ts gets that translation: the one
of an entry that NEW.ts no longer has (the text that moved) when there is one,
else the first one. MORE.ts (another branch's copy of the file, say) are read
after OLD.ts.
NEW.ts is rewritten; run lupdate over it again to bring it back to lupdate's
own layout. Prints each entry carried, and each entry still unfinished.
"""
import sys
import xml.etree.ElementTree as ET


def entries(root):
    """(context, source, comment) of every entry."""
    return {(context.findtext('name'), message.findtext('source'), message.findtext('comment'))
            for context in root.iter('context') for message in context.iter('message')}


def finished_translations(roots, kept):
    """(source, comment) -> the finished translations, those of entries not
    in kept first, each group in file order."""
    found = {}
    for context in (c for root in roots for c in root.iter('context')):
        name = context.findtext('name')
        for message in context.iter('message'):
            translation = message.find('translation')
            if translation is None or translation.get('type') in ('unfinished', 'vanished', 'obsolete'):
                continue
            if not (translation.text or len(translation)):
                continue
            key = (message.findtext('source'), message.findtext('comment'))
            found.setdefault(key, []).append(((name,) + key in kept, translation))
    # sorted() keeps file order among equals: entries that moved first.
    return {key: [t for _, t in sorted(found[key], key=lambda c: c[0])] for key in found}


def copy_translation(source, target):
    target.text = source.text
    for child in list(target):
        target.remove(child)
    for child in source:
        target.append(child)
    target.attrib.pop('type', None)


def main(old_paths, new_path):
    tree = ET.parse(new_path)
    old = finished_translations([ET.parse(p).getroot() for p in old_paths], entries(tree.getroot()))
    unfinished = []
    for context in tree.getroot().iter('context'):
        name = context.findtext('name')
        for message in context.iter('message'):
            translation = message.find('translation')
            if translation is None or translation.get('type') != 'unfinished':
                continue
            source = message.findtext('source')
            candidates = old.get((source, message.findtext('comment')), [])
            if not candidates:
                unfinished.append((name, source))
                continue
            copy_translation(candidates[0], translation)
            texts = {c.text for c in candidates}
            note = '' if len(texts) == 1 else f' (the first of {len(texts)} different translations)'
            print(f'carried over: {name}: {source} -> {candidates[0].text}{note}')
    tree.write(new_path, encoding='utf-8', xml_declaration=True)
    for name, source in unfinished:
        print(f'no English yet: {name}: {source}')
    return 0


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:-1], sys.argv[-1]))
