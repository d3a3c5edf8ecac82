#!/usr/bin/env python3
"""Writes the seed corpus of the xml_tree fuzz target (fuzz/corpus/xml_tree/): short operation
streams over documents, nodes and attributes, in the encoding fuzz/xml_tree_fuzz.cpp reads.

Usage: fuzz/make_xml_tree_seeds.py [--faults DIR]
With --faults, also writes to DIR one input per known fault of the tree's ownership (memory that
is never reused, a chain of tops dropped by recursion, cycles across loads and tops, a plain top
that empties what it hands out, the cost of a standalone node, a stale _Doc): inputs to replay
by hand, kept out of the corpus until the tree holds them."""
import os, sys

here = os.path.dirname(os.path.abspath(__file__))

# Operation codes (the first byte of each operation, then three argument bytes).
NEW_DOC, ROOT, CREATE, PLAIN, ADD_CHILD, ADD_SIBLING, ATTRIBUTE, SET_ATTRIBUTE, SET_NODE, \
    FREE_ATTRIBUTE, CLEAN_ATTRIBUTES, FREE, FREE_CHILDREN, CLEAR, MOVE_TO, MOVE_CHILDREN_TO, \
    SET_INDEX, SWAP_WITH, SORT, COPY, COPY_TO, COPY_CHILDREN_TO, LOAD_BUILT, LOAD_INPUT, SAVE, \
    NAVIGATE, NAVIGATE2, ATTRIBUTE_NAVIGATE, DROP_NODE, DROP_ATTRIBUTE, DROP_DOC, PICK = range(32)
CHILD, SIBLING = 0, 1

LETTERS = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'
REST = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.:-'
CHARS = ['a', 'b', 'Z', '0', '9', ' ', ' ', '&', '<', '>', '"', "'", '/', '=', ';', '#', '\t',
         '\r', '\n', '.', '\xe9', '\xff', '\u0100', '\u20ac', '\x7f', '\x01']


def op(code, a=0, b=0, c=0):
    return bytes([code, a, b, c])


def name(text):
    """A name of 1 to 4 characters, the first a letter."""
    assert 1 <= len(text) <= 4
    pick = LETTERS.index(text[0]) + 52 * (len(text) - 1)
    return bytes([pick] + [REST.index(ch) for ch in text[1:]])


def value(text, long_form=False):
    """A value of up to 15 characters of CHARS; long_form repeats it to 4 KB."""
    assert len(text) < 16
    head = len(text) + (240 if long_form else 0)
    return bytes([head] + [CHARS.index(ch) for ch in text])


def load_input(doc, data):
    return op(LOAD_INPUT, doc, len(data) & 0xFF, len(data) >> 8) + data


def put(folder, file_name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, file_name), 'wb') as f:
        f.write(data)


def seeds():
    s = {}
    # A document built by hand, saved in both forms and reloaded into a second one.
    s['build_save_load'] = (
        op(NEW_DOC, 0) + op(NEW_DOC, 1) + op(ROOT, 0, 0) + op(ADD_CHILD, 0, 1) + name('bone') +
        op(ATTRIBUTE, 1, 0, 1) + name('ID') + op(SET_ATTRIBUTE, 0, 0) + value('a<b&"Z"') +
        op(ADD_SIBLING, 1, 2, 1) + name('mesh') + op(SET_NODE, 2, 0) + value('0 9/a =9') +
        op(SAVE, 0, 1) + op(SAVE, 0, 2) + op(LOAD_BUILT, 1, 2, 0) + op(LOAD_BUILT, 1, 3, 0) +
        op(SAVE, 1, 1))
    # Moving, swapping, re-ordering and copying among children, with refusals.
    s['edit_children'] = (
        op(NEW_DOC, 0) + op(ROOT, 0, 0) + op(ADD_CHILD, 0, 1) + name('b') + op(ADD_CHILD, 0, 2) +
        name('A') + op(ADD_CHILD, 0, 3) + name('c') + op(ADD_CHILD, 1, 4) + name('x') +
        op(SORT, 0, 1, 2) + op(SET_INDEX, 3, 1) + op(SWAP_WITH, 1, 3) + op(SWAP_WITH, 0, 1) +
        op(MOVE_TO, 4, 2, CHILD) + op(MOVE_TO, 1, 4, CHILD) + op(COPY_TO, 2, 2, CHILD) +
        op(COPY, 3, 0, 10) + op(COPY_CHILDREN_TO, 0, 3, SIBLING) +
        op(MOVE_CHILDREN_TO, 2, 3, CHILD) + op(SAVE, 0, 1) + op(SAVE, 0, 2))
    # Attributes: case flags, long values, freeing, cleaning, navigation.
    s['attributes'] = (
        op(CREATE, 0) + name('n') + op(ATTRIBUTE, 0, 0, 0) + name('Ab') +
        op(ATTRIBUTE, 0, 1, 1) + name('Ab') + op(ATTRIBUTE, 0, 2, 0) + name('ab') +
        op(SET_ATTRIBUTE, 1, 0) + value('\xe9\u20ac', True) + op(SET_ATTRIBUTE, 0, 0) + value('b') +
        op(ATTRIBUTE_NAVIGATE, 0, 3, 0) + op(ATTRIBUTE_NAVIGATE, 3, 4, 2) +
        op(FREE_ATTRIBUTE, 0) + op(CLEAN_ATTRIBUTES, 0) + op(DROP_NODE, 0) +
        op(DROP_ATTRIBUTE, 1))
    # Navigation over a loaded document, then the document dropped while nodes are held.
    doc = b'<?xml version="1.0"?>\r\n<A B="&lt;x&gt;">1 2 3<c><d/></c><c k="v">t</c></A>'
    s['load_navigate_drop'] = (
        op(NEW_DOC, 0) + load_input(0, doc) + op(ROOT, 0, 0) +
        op(NAVIGATE, 0, 1, 0) + op(NAVIGATE, 1, 2, 2) + op(NAVIGATE, 2, 3, 0) +
        op(NAVIGATE, 3, 4, 4) + op(NAVIGATE, 0, 5, 6 | 16) + name('d') +
        op(NAVIGATE, 2, 6, 11) + name('c') + op(DROP_DOC, 0))
    # Text and binary documents the fuzzer makes, and a piece of the input read as a document.
    s['loads'] = (
        op(NEW_DOC, 1) + op(LOAD_BUILT, 1, 0) + bytes([1, 8, 0]) + name('r') + bytes([1, 0]) +
        name('k') + value('b&') + bytes([0, 4]) + value('a b') + bytes([5]) + bytes([0x41, 0]) +
        bytes([2, 1]) + op(SAVE, 1, 1) +
        op(LOAD_BUILT, 1, 1) + bytes([2, 3, 4, 1, 1, 0, 0, 250, 0]) +
        load_input(1, b'\xd8\xf1\xbc\x01\x00\x00\x00a\x00\x00\x00\x00\x00\x00\x00\x00'
                      b'\x00\x00\x00\x00') + op(SAVE, 1, 2))
    # Freeing while handles are held: Free, FreeChildren, Clear, and a plain top's children.
    s['free_held'] = (
        op(NEW_DOC, 2) + op(ROOT, 2, 0) + op(ADD_CHILD, 0, 1) + name('a') + op(ADD_CHILD, 1, 2) +
        name('b') + op(ADD_CHILD, 2, 3) + name('c') + op(FREE, 1) + op(ADD_CHILD, 0, 4) +
        name('d') + op(FREE_CHILDREN, 0) + op(CLEAR, 2) + op(PLAIN, 5) + name('p') +
        op(ADD_CHILD, 5, 6) + name('q') + op(DROP_NODE, 6) + op(DROP_NODE, 5))
    return s


def faults():
    f = {}
    small = ('<a ' + ' '.join('k%d="%s"' % (k, 'v' * 20) for k in range(40)) + '><b/>t</a>').encode()
    # A reused document: the same small document loaded again and again.
    f['reload_grows'] = op(NEW_DOC, 0) + b''.join(load_input(0, small) for _ in range(2000))
    # A root given a child with an attribute and a long value, freed, again and again.
    rounds = b''.join(op(ADD_CHILD, 0, 1) + name('x') + op(ATTRIBUTE, 1, 0, 1) + name('y') +
                      op(SET_NODE, 1, 0) + value('ab a', True) + op(FREE, 1) for _ in range(200))
    f['add_free_grows'] = (op(NEW_DOC, 0) + op(ROOT, 0, 0) + rounds + op(DROP_ATTRIBUTE, 0) +
                           op(DROP_NODE, 1) + op(DROP_NODE, 0))
    # A chain of tops, each given as a child a node of the one before, dropped from its end.
    chain = op(CREATE, 0) + name('t')
    for k in range(600):
        here_, there = k % 2, 1 - k % 2
        chain += (op(ADD_CHILD, here_, 2) + name('c') + op(CREATE, there) + name('t') +
                  op(MOVE_TO, 2, there, CHILD))
    f['top_chain'] = chain + op(DROP_NODE, 2) + op(DROP_NODE, 0) + op(DROP_NODE, 1)
    # Two tops linked both ways.
    f['top_cycle'] = (op(CREATE, 0) + name('a') + op(CREATE, 1) + name('b') +
                      op(ADD_CHILD, 0, 2) + name('x') + op(ADD_CHILD, 1, 3) + name('y') +
                      op(MOVE_TO, 2, 1, CHILD) + op(MOVE_TO, 3, 0, CHILD))
    # Two loads, a node of each freed and given a child from the other load.
    doc = b'<r><a/><b/></r>'
    f['load_cycle'] = (op(NEW_DOC, 0) + op(NEW_DOC, 1) + load_input(0, doc) + load_input(1, doc) +
                       op(ROOT, 0, 0) + op(ROOT, 1, 1) + op(NAVIGATE, 0, 2, 0) +
                       op(NAVIGATE, 1, 3, 0) + op(NAVIGATE, 0, 4, 1) + op(NAVIGATE, 1, 5, 1) +
                       op(FREE, 2) + op(FREE, 3) + op(MOVE_TO, 5, 2, CHILD) +
                       op(MOVE_TO, 4, 3, CHILD))
    # A plain top whose child, held, loses its own child and attribute when the top goes.
    f['plain_top_empties'] = (op(PLAIN, 0) + name('p') + op(ADD_CHILD, 0, 1) + name('c') +
                              op(ADD_CHILD, 1, 2) + name('g') + op(ATTRIBUTE, 1, 0, 1) +
                              name('k') + op(DROP_NODE, 2) + op(DROP_ATTRIBUTE, 0) +
                              op(DROP_NODE, 0))
    # Nodes made below standalone tops and moved into a document: each costs what one node
    # holds, not a top's whole allocation.
    f['standalone_cost'] = (op(NEW_DOC, 0) + op(ROOT, 0, 0) +
                            b''.join(op(CREATE, 1) + name('t') + op(ADD_CHILD, 1, 2) + name('n') +
                                     op(MOVE_TO, 2, 0, CHILD) for _ in range(100)) +
                            op(DROP_NODE, 2) + op(DROP_NODE, 1) + op(DROP_NODE, 0))
    # A node moved from one document into another: its _Doc must follow.
    f['doc_after_move'] = (op(NEW_DOC, 0) + op(NEW_DOC, 1) + op(ROOT, 0, 0) + op(ROOT, 1, 1) +
                           op(ADD_CHILD, 0, 2) + name('x') + op(MOVE_TO, 2, 1, CHILD) +
                           op(DROP_DOC, 0))
    # A node freed from a document that then goes: its _Doc must not name the document.
    f['doc_after_free'] = (op(NEW_DOC, 0) + op(ROOT, 0, 0) + op(ADD_CHILD, 0, 1) + name('a') +
                           op(FREE, 1) + op(DROP_DOC, 0))
    # A load of about 64 KB, most of it freed while a few of its nodes live on: one held (whose
    # Name and Value a caller keeps views of), its parent that nobody holds (a kept parent), and
    # the held node's next sibling (where a loop over the list goes next). Each must stay where
    # it is, with its text.
    items = b''.join(b'<i n="%d">%s</i>' % (k, b'w' * 100) for k in range(560))
    big = b'<r><p><k a="v">kept text</k><j>next</j><big>' + items + b'</big></p></r>'
    live_on = (op(NEW_DOC, 0) + load_input(0, big) + op(ROOT, 0, 0) + op(NAVIGATE, 0, 1, 0) +
               op(NAVIGATE, 1, 2, 0) + op(NAVIGATE, 1, 3, 1))
    f['kept_parent_moves'] = live_on + op(DROP_NODE, 1) + op(FREE, 3)
    f['held_text_moves'] = live_on + op(DROP_NODE, 1) + op(FREE_CHILDREN, 3)
    f['next_sibling_moves'] = (live_on + op(DROP_NODE, 1) + op(FREE_CHILDREN, 3) +
                               op(DROP_NODE, 2))
    return f


if __name__ == '__main__':
    for file_name, data in seeds().items():
        put(os.path.join(here, 'corpus', 'xml_tree'), file_name, data)
    if len(sys.argv) == 3 and sys.argv[1] == '--faults':
        for file_name, data in faults().items():
            put(sys.argv[2], file_name, data)
