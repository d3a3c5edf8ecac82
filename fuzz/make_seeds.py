#!/usr/bin/env python3
"""Remakes the seed corpora of the fuzz targets (fuzz/corpus/<target>/).

Usage: fuzz/make_seeds.py BIN_DIR   (BIN_DIR: a build's bin folder holding the generated
characters, e.g. build/test/bin). Needs ImageMagick's convert for the image seeds. The seeds
are our own generated characters, small hand-made documents, images written by ImageMagick and
B3D models written here chunk by chunk; inputs found by fuzzing are added beside them."""
import os, shutil, struct, subprocess, sys

here = os.path.dirname(os.path.abspath(__file__))
bin_dir = sys.argv[1]

def put(target, name, data):
    folder = os.path.join(here, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode())

def copy(target, name):
    with open(os.path.join(bin_dir, name), 'rb') as f:
        put(target, name, f.read())

# Character files: our generator's, plus one of each written the way other exporters lay
# them out (attributes over several lines, CR LF, unknown elements).
for target, names in {'skeleton': ['cube.xsf', 'test.xsf'], 'animation': ['cube.xaf'],
                      'morph_animation': ['cube.xpf'], 'mesh': ['paladin_cape1.xmf'],
                      'material': ['cube.xrf', 'paladin_chest.xrf'],
                      'xml': ['cube.xsf', 'cube.xrf', 'cube.xpf']}.items():
    for name in names:
        copy(target, name)
put('skeleton', 'multiline.xsf', '<?xml version="1.0"?>\r\n<HEADER\r\n  FORMAT="XSF"\r\n  VERSION="1"/>\r\n'
    '<SKELETON NUMBONES="1">\r\n <BONE NAME="root" ID="0">\r\n  <TRANSLATION>0 0 0</TRANSLATION>\r\n'
    '  <ROTATION>0 0 0 1</ROTATION>\r\n  <LOCALTRANSLATION>0 0 0</LOCALTRANSLATION>\r\n'
    '  <LOCALROTATION>0 0 0 1</LOCALROTATION>\r\n  <PARENTID>-1</PARENTID>\r\n  <EXTRA>x</EXTRA>\r\n'
    ' </BONE>\r\n</SKELETON>\r\n')
put('mesh', 'small.xmf', '<HEADER FORMAT="XMF" VERSION="1"/>\n<MESH NUMSUBMESH="1">\n'
    ' <SUBMESH NUMVERTICES="3" NUMFACES="1" MATERIAL="0" NUMLODSTEPS="0" NUMSPRINGS="1" NUMMORPHS="1" NUMTEXCOORDS="1">\n'
    '  <VERTEX ID="0"><POS>0 0 0</POS><NORM>0 0 1</NORM><TEXCOORD>0 0</TEXCOORD><INFLUENCE ID="0">1</INFLUENCE><PHYSIQUE>0</PHYSIQUE></VERTEX>\n'
    '  <VERTEX ID="1"><POS>1 0 0</POS><NORM>0 0 1</NORM><TEXCOORD>1 0</TEXCOORD><INFLUENCE ID="1">1</INFLUENCE><PHYSIQUE>1</PHYSIQUE></VERTEX>\n'
    '  <VERTEX ID="2"><POS>0 1 0</POS><NORM>0 0 1</NORM><TEXCOORD>0 1</TEXCOORD><INFLUENCE ID="0">0.5</INFLUENCE><INFLUENCE ID="1">0.5</INFLUENCE><PHYSIQUE>1</PHYSIQUE></VERTEX>\n'
    '  <SPRING VERTEXID="0 1" COEF="1" LENGTH="1"/>\n'
    '  <MORPH NAME="bulge" NUMBLENDVERTS="1" MORPHID="0"><BLENDVERTEX VERTEXID="2"><POSITION>0 2 0</POSITION><NORMAL>0 0 1</NORMAL></BLENDVERTEX></MORPH>\n'
    '  <FACE VERTEXID="0 1 2"/>\n </SUBMESH>\n</MESH>\n')
put('xml', 'features.xml', '\ufeff<?xml version="1.0"?>\n<!DOCTYPE x>\n<!-- comment -->\n'
    '<root a="1" b=\'two\'>text &amp; &lt;more&gt; &#65;&#x42;<child\n\tname="c"/><![CDATA[raw <data>]]>'
    '<deep><deeper><deepest k="v">v</deepest></deeper></deep></root>\n')

def binary_node(name, value, attributes, children):
    def s(text):
        data = text.encode('latin-1')
        return struct.pack('<i', len(data)) + data
    out = s(name) + s(value) + struct.pack('<i', len(attributes))
    for key, val in attributes:
        out += s(key) + s(val)
    out += struct.pack('<i', len(children))
    for child in children:
        out += child
    return out
put('xml', 'binary.xbin', b'\xd8\xf1\xbc' + binary_node('MESH', '', [('NUMSUBMESH', '1')], [
    binary_node('SUBMESH', 'x', [('NUMVERTICES', '0'), ('A', '\xe9')], []),
    binary_node('FACE', '', [('VERTEXID', '0 1 2')], [])]))

# Images as ImageMagick writes them: colour, grey, alpha, palette; PNG, JPEG, BMP, TGA.
for name, args in [('rgb.png', ['-size', '7x5', 'gradient:red-blue']),
                   ('grey.png', ['-size', '4x4', 'gradient:', '-colorspace', 'Gray']),
                   ('alpha.png', ['-size', '5x3', 'xc:rgba(255,0,0,0.5)']),
                   ('palette.png', ['-size', '6x2', 'xc:green', '-type', 'Palette', 'PNG8:-']),
                   ('rgb.jpg', ['-size', '9x7', 'plasma:', '-quality', '50']),
                   ('grey.jpg', ['-size', '8x8', 'gradient:', '-colorspace', 'Gray']),
                   ('rgb.bmp', ['-size', '3x5', 'gradient:yellow-black']),
                   ('alpha.bmp', ['-size', '2x2', 'xc:rgba(0,0,255,0.25)', 'BMP3:-']),
                   ('rgb.tga', ['-size', '5x4', 'gradient:white-red']),
                   ('rle.tga', ['-size', '6x3', 'xc:blue', '-compress', 'RLE'])]:
    out = args[-1] if args[-1].endswith(':-') else '-'
    fmt = name.split('.')[1].upper()
    cmd = ['convert'] + (args[:-1] if out != '-' else args) + [out if out != '-' else fmt + ':-']
    put('image', name, subprocess.run(cmd, check=True, capture_output=True).stdout)

# B3D models written chunk by chunk: a textured static mesh, and an animated two-bone model
# laid out as common exporters write it (keys numbered from frame 1, a rotated node).
def chunk(tag, body):
    return tag.encode() + struct.pack('<i', len(body)) + body
def cstr(text):
    return text.encode() + b'\0'
def f(*values):
    return struct.pack('<%df' % len(values), *values)
def i(*values):
    return struct.pack('<%di' % len(values), *values)
def node(name, children, rotation=(1, 0, 0, 0)):
    return chunk('NODE', cstr(name) + f(0, 0, 0, 1, 1, 1, *rotation) + children)
def b3d(body):
    return b'BB3D' + i(len(body) + 4, 1) + body

texs = chunk('TEXS', cstr('skin.png') + i(1, 2) + f(0, 0, 1, 1, 0))
brus = chunk('BRUS', i(1) + cstr('skin') + f(1, 1, 1, 1, 0) + i(1, 0, 0))
vrts = chunk('VRTS', i(1, 1, 2) + b''.join(f(x, y, 0, 0, 0, 1, x, y) for x, y in [(0, 0), (1, 0), (0, 1), (1, 1)]))
tris = chunk('TRIS', i(0, 0, 1, 2, 1, 3, 2))
mesh = chunk('MESH', i(0) + vrts + tris)
put('b3d', 'static.b3d', b3d(texs + brus + node('quad', mesh)))
keys = lambda first: chunk('KEYS', i(4) + b''.join(i(frame) + f(0.7071, 0, 0.7071 * (frame - first) / 4, 0) for frame in range(first, first + 5)))
bone0 = chunk('BONE', i(0) + f(1.0) + i(2) + f(0.5))
bone1 = chunk('BONE', i(1) + f(1.0) + i(3) + f(1.0) + i(2) + f(0.5))
anim = chunk('ANIM', i(0, 4) + f(30))
put('b3d', 'animated.b3d', b3d(texs + brus + node('model', mesh + anim + node('hip', bone0 + keys(1) + node('knee', bone1 + keys(1))), rotation=(0.7071, 0.7071, 0, 0))))

# Package fetch replies: the reply to the form post as it comes over the wire, then "\0pak\0" and
# the package it names. A reply that is taken, one whose package is over the target's limit, and
# replies refused for their root, their entry or their id.
head = 'HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nX-Note: <NOTVRAX>\r\n\r\n<?xml version="1.0"?>\r\n'
def fetch_reply(body, package=b'PAK\0\x01\xff package bytes'):
    return (head + body).encode('latin-1') + b'\0pak\0' + package
entry = lambda id, file='http://packages.invalid/pkgs/p.pak': '<pak file="%s" id="%s"/>' % (file, id)
put('package_fetch', 'taken', fetch_reply('<VRAX>\r\n  ' + entry('12') + '\r\n  ' + entry('99') + '\r\n</VRAX>\r\n'))
put('package_fetch', 'too_large', fetch_reply('<VRAX>' + entry('7') + '</VRAX>', b'p' * 600))
put('package_fetch', 'lf_only', fetch_reply('<VRAX>\n' + entry('3', 'HTTP://packages.invalid/a?b=1&amp;c=2') + '\n</VRAX>').replace(b'\r\n', b'\n'))
put('package_fetch', 'lower_case_root', fetch_reply('<vrax>' + entry('1') + '</vrax>'))
put('package_fetch', 'no_entry', fetch_reply('<VRAX>text only</VRAX>'))
put('package_fetch', 'climbing_id', fetch_reply('<VRAX>' + entry('1/../../escape') + '</VRAX>'))
put('package_fetch', 'local_file', fetch_reply('<VRAX>' + entry('4', '/etc/hostname') + '</VRAX>'))
put('package_fetch', 'no_document', b'HTTP/1.0 404 Not Found\r\n\r\n<VRAX>' + entry('5').encode() + b'</VRAX>')
put('package_fetch', 'malformed', fetch_reply('<VRAX><pak id="5">'))
