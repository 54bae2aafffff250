# Writes the "Formas" deck manifest (assets/decks/c_formas.json): 6 outlines x 6 patterns, each
# outline in its own colour of a palette colour-blind players can tell apart, so no two motifs
# differ by colour alone. Run it again after changing a shape: python3 tools/assets/formas.py
import json, math, os
def poly(points): return "M" + " L".join(f"{x:.1f} {y:.1f}" for x, y in points) + " Z"
def regular(n, r, start=-90):
    return [(50 + r * math.cos(math.radians(start + 360 * k / n)), 50 + r * math.sin(math.radians(start + 360 * k / n))) for k in range(n)]
def star(r):
    pts = []
    for k in range(10):
        rr = r if k % 2 == 0 else r * 0.45
        a = math.radians(-90 + 36 * k)
        pts.append((50 + rr * math.cos(a), 53 + rr * math.sin(a)))
    return pts
shapes = [
    ("circulo", "circle", poly(regular(72, 41)), "#0072B2"),
    ("cuadrado", "square", poly([(14, 14), (86, 14), (86, 86), (14, 86)]), "#D55E00"),
    ("triangulo", "triangle", poly([(50, 8), (92, 86), (8, 86)]), "#009E73"),
    ("rombo", "diamond", poly([(50, 6), (92, 50), (50, 94), (8, 50)]), "#CC79A7"),
    ("estrella", "star", poly(star(46)), "#E69F00"),
    ("hexagono", "hexagon", poly(regular(6, 43, 0)), "#56B4E9"),
]
def inset(d, s, fill, extra=""):
    return f'<path transform="translate(50 50) scale({s}) translate(-50 -50)" d="{d}" fill="{fill}" {extra}/>'
patterns = [
    ("lleno", "solid", lambda d, c: f'<path d="{d}" fill="{c}" stroke="#263238" stroke-width="2"/>'),
    ("hueco", "hollow", lambda d, c: inset(d, 0.9, "none", f'stroke="{c}" stroke-width="9" stroke-linejoin="round"')),
    ("diana", "target", lambda d, c: f'<path d="{d}" fill="{c}" stroke="#263238" stroke-width="2"/>' + inset(d, 0.62, "#FFFFFF") + inset(d, 0.3, c)),
    ("punteado", "dashed", lambda d, c: inset(d, 0.9, "none", f'stroke="{c}" stroke-width="8" stroke-dasharray="9 7"')),
    ("cuatro", "four", lambda d, c: "".join(f'<path transform="translate({x} {y}) scale(0.42) translate(-50 -50)" d="{d}" fill="{c}" stroke="#263238" stroke-width="4"/>' for x, y in ((29, 29), (71, 29), (29, 71), (71, 71)))),
    ("punto", "dot", lambda d, c: f'<path d="{d}" fill="{c}" stroke="#263238" stroke-width="2"/><circle cx="50" cy="53" r="15" fill="#FFFFFF" stroke="#263238" stroke-width="2"/>'),
]
motifs = []
for pkey, pname, draw in patterns:
    for skey, sname, d, colour in shapes:
        svg = f'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">{draw(d, colour)}</svg>'
        motifs.append({"shape": skey, "pattern": pkey, "name": f"{sname} {pname}", "svg": svg})
deck = {"key": "c_formas", "name": "Formas", "builtin": True, "source": "shapes", "motifs": motifs}
out = json.dumps(deck, ensure_ascii=False, indent=2)
target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "decks", "c_formas.json")
open(target, "w").write(out + "\n")
