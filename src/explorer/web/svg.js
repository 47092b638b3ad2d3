// Drawing in SVG: elements, markers, and axes whose ticks stay few and
// finite for any range, down to a few units in the last place.

export const SVG = 'http://www.w3.org/2000/svg';

export function element(name, attributes, parent) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, v);
  if (parent) parent.appendChild(e);
  return e;
}

// The page's one way of writing a figure: `digits` significant digits
// (six, as the tables show them), '-' for none; the zeros at its end kept
// where every digit counts (an order given to three digits).
export function figureText(v, digits = 6, trailingZeros = false) {
  if (v === null || v === undefined || !Number.isFinite(v)) return '-';
  return trailingZeros ? v.toPrecision(digits) : String(Number(v.toPrecision(digits)));
}

// Ticks at 1, 2 or 5 times a power of ten, about `count` of them. Each is
// computed from its index, never by adding a step to the one before (a
// step below the numbers' last digit would never get past it), and there
// are never more than a few times `count`.
export function ticks(low, high, count) {
  const span = high - low;
  if (!(span > 0) || !Number.isFinite(span)) return [low];
  const raw = span / count;
  const power = Math.pow(10, Math.floor(Math.log10(raw)));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
  const first = Math.ceil(low / step);
  const last = Math.floor(high / step);
  if (!Number.isFinite(first) || !Number.isFinite(last) || last - first > 4 * count) return [low, high];
  const out = [];
  for (let k = first; k <= last; ++k) {
    const t = k * step;
    if (out.length === 0 || t !== out[out.length - 1]) out.push(k === 0 ? 0 : t);
  }
  return out.length > 0 ? out : [low, high];
}

// A tick's text, with as many digits as it takes to tell it from the next.
export function tickText(v, step) {
  if (v === 0) return '0';
  const magnitude = Math.abs(v);
  const digits = Math.min(17, Math.max(1, Math.ceil(Math.log10(magnitude / Math.abs(step || magnitude))) + 1));
  if (magnitude >= 1e5 || magnitude < 1e-3) return v.toExponential(Math.max(0, digits - 1)).replace(/\.?0+e/, 'e');
  return figureText(v, digits);
}

// A marker of kind 0 to 9 at (x, y): circle, square, triangle, diamond,
// cross, triangle down, plus, star, pentagon, bar; hollow for a row with
// a note.
export function marker(kind, x, y, colour, hollow, parent) {
  if (kind >= 10) {
    // Past the ten shapes: a shape again, with a ring inside it.
    const base = marker(kind % 10, x, y, colour, hollow, parent);
    base.dataset.kind = kind;
    element('circle', { cx: x, cy: y, r: 1.8, fill: hollow ? colour : '#fff', stroke: 'none', class: 'marker-ring' }, parent);
    return base;
  }
  const fill = hollow ? '#fff' : colour;
  const common = { fill, stroke: colour, 'stroke-width': 1.5, class: 'marker', 'data-kind': kind };
  if (kind === 0) return element('circle', { cx: x, cy: y, r: 4, ...common }, parent);
  if (kind === 1) return element('rect', { x: x - 3.5, y: y - 3.5, width: 7, height: 7, ...common }, parent);
  if (kind === 2) return element('path', { d: `M${x} ${y - 5}l4.5 8h-9z`, ...common }, parent);
  if (kind === 3) return element('path', { d: `M${x} ${y - 5}l5 5l-5 5l-5 -5z`, ...common }, parent);
  if (kind === 4) return element('path', { d: `M${x - 4} ${y - 4}l8 8M${x + 4} ${y - 4}l-8 8`, ...common, fill: 'none', 'stroke-width': 2 }, parent);
  if (kind === 5) return element('path', { d: `M${x} ${y + 5}l4.5 -8h-9z`, ...common }, parent);
  if (kind === 6) return element('path', { d: `M${x - 5} ${y}h10M${x} ${y - 5}v10`, ...common, fill: 'none', 'stroke-width': 2 }, parent);
  if (kind === 7) return element('path', { d: `M${x - 5} ${y}h10M${x} ${y - 5}v10M${x - 3.5} ${y - 3.5}l7 7M${x + 3.5} ${y - 3.5}l-7 7`, ...common, fill: 'none', 'stroke-width': 1.5 }, parent);
  if (kind === 8) return element('path', { d: `M${x} ${y - 5}l4.8 3.5l-1.8 5.5h-6l-1.8 -5.5z`, ...common }, parent);
  return element('rect', { x: x - 5, y: y - 2, width: 10, height: 4, ...common }, parent);
}
