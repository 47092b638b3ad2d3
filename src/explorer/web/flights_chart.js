// The four flights on one chart: height against distance in metres, the
// apex ▲ and the landing ○ of each, a legend that hides a method, zoom by
// box, wheel, keys and two fingers (kept across a change of the numbers), the
// readout of a point, the job before as faint curves, and "play": a body
// moving along each flight on one clock.

import { element, figureText, marker, ticks, tickText } from './svg.js';
import { addRow, jobChange } from './figures_table.js';
import { changeView, nameOf, view } from './view.js';

// The chart's looks: the four methods', then one for each integrator
// added, in the order added (a link adds eight at most). The colours were
// chosen so that every two stay apart (CIEDE2000 of 12 or more) to normal
// sight and under each of deuteranopia, protanopia and tritanopia as
// Chromium simulates them, each at 3:1 or more against white; in
// greyscale the dash and, for an added one, its marker tell them apart.
export const styles = [
  { colour: '#3100ff', dash: '' },
  { colour: '#841b06', dash: '10 4' },
  { colour: '#0aa877', dash: '6 5' },
  { colour: '#700092', dash: '2 4' },
  { colour: '#e06a06', dash: '14 3 3 3', kind: 0 },
  { colour: '#1e4d58', dash: '1 3', kind: 1 },
  { colour: '#d54fff', dash: '8 3 1 3 1 3', kind: 2 },
  { colour: '#b54713', dash: '16 4', kind: 3 },
  { colour: '#1c7c69', dash: '4 2', kind: 4 },
  { colour: '#925d94', dash: '12 2 2 2 2 2', kind: 5 },
  { colour: '#424a3b', dash: '3 6', kind: 6 },
  { colour: '#938fa2', dash: '20 3 6 3', kind: 7 },
];

// An integrator added: the look of its place among those added.
function addedStyle(m) {
  return styles[(4 + Math.max(0, view.added.indexOf(m.method))) % styles.length];
}

const box = { left: 70, right: 20, top: 16, bottom: 46, width: 900, height: 500 };
const plot = { x: box.left, y: box.top, w: box.width - box.left - box.right, h: box.height - box.top - box.bottom };

function shownMethods() {
  return view.flights ? view.flights.methods.map((m, k) => ({ m, k })).filter(({ k }) => !view.hidden.has(k)) : [];
}

function dataRanges() {
  let x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (const { m } of [...shownMethods(), ...view.paths.map((path) => ({ m: path }))]) {
    for (const [x, y] of m.points) {
      x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
    }
  }
  if (!(x1 > x0)) { x0 -= 0.5; x1 += 0.5; }
  if (!(y1 > y0)) { y0 -= 0.5; y1 += 0.5; }
  const xp = (x1 - x0) * 0.03, yp = (y1 - y0) * 0.05;
  return { x0: x0 - (x0 < 0 ? xp : 0), x1: x1 + xp, y0: y0 - yp, y1: y1 + yp };
}

// A zoom no narrower than a few units in the last place of its numbers,
// so that the axes keep distinct ticks; none where it is not finite.
function bounded(z) {
  if (!z || ![z.x0, z.x1, z.y0, z.y1].every(Number.isFinite)) return null;
  const widen = (a, b) => {
    const least = 16 * Number.EPSILON * Math.max(Math.abs(a), Math.abs(b), 1e-300);
    if (b - a >= least) return [a, b];
    const c = a / 2 + b / 2;
    return [c - least, c + least];
  };
  const [x0, x1] = widen(z.x0, z.x1), [y0, y1] = widen(z.y0, z.y1);
  return { x0, x1, y0, y1 };
}

export function setZoom(z) {
  changeView({ zoom: bounded(z) });
}

// The ranges shown, widened so that both axes have the same scale when
// asked: the distance about its middle, the height upwards only, so that
// the ground (or a box's bottom) stays at the bottom and nothing under it
// is added.
function shownRanges() {
  const r = Object.assign({}, view.zoom || dataRanges());
  if (view.equal) {
    const scale = Math.max((r.x1 - r.x0) / plot.w, (r.y1 - r.y0) / plot.h);
    const cx = r.x0 / 2 + r.x1 / 2;
    r.x0 = cx - scale * plot.w / 2; r.x1 = cx + scale * plot.w / 2;
    r.y1 = r.y0 + scale * plot.h;
  }
  return r;
}

// Pixels kept within a range a renderer draws without trouble.
const clamp = (p) => Math.max(-1e6, Math.min(1e6, p));

function transform(r) {
  return {
    sx: (x) => clamp(plot.x + (x - r.x0) / (r.x1 - r.x0) * plot.w),
    sy: (y) => clamp(plot.y + (r.y1 - y) / (r.y1 - r.y0) * plot.h),
    dx: (px) => r.x0 + (px - plot.x) / plot.w * (r.x1 - r.x0),
    dy: (py) => r.y1 - (py - plot.y) / plot.h * (r.y1 - r.y0),
  };
}

function pathOf(points, t) {
  return points.map(([x, y], i) => (i ? 'L' : 'M') + t.sx(x).toFixed(2) + ' ' + t.sy(y).toFixed(2)).join('');
}

// The instant of a kept point: the runs after the launch start one step late.
function timeOf(m, i) {
  return (m.after_launch ? m.lines[i] : m.lines[i] - 1) * view.flights.step;
}

// Where a method's body is at `time`, between its kept points; null
// before its first point. From its landing instant on it rests at its
// landing ○, on the ground, not at its last point, which is below it.
function positionAt(m, time) {
  if (m.points.length === 0 || time < timeOf(m, 0)) return null;
  if (Number.isFinite(m.range) && Number.isFinite(m.flight_time) && time >= m.flight_time) return [m.range, 0];
  let i = 0;
  while (i + 1 < m.points.length && timeOf(m, i + 1) <= time) ++i;
  if (i + 1 >= m.points.length) return m.points[i];
  const t0 = timeOf(m, i), t1 = timeOf(m, i + 1), f = (time - t0) / (t1 - t0);
  return [m.points[i][0] + f * (m.points[i + 1][0] - m.points[i][0]), m.points[i][1] + f * (m.points[i + 1][1] - m.points[i][1])];
}

export function flightTime() {
  if (!view.flights) return 0;
  return Math.max(0, ...view.flights.methods.filter((m) => m.points.length > 0).map((m) => timeOf(m, m.points.length - 1)));
}

function drawAxes(svg, r, t) {
  const xs = ticks(r.x0, r.x1, 10), ys = ticks(r.y0, r.y1, 8);
  const xStep = xs.length > 1 ? xs[1] - xs[0] : r.x1 - r.x0, yStep = ys.length > 1 ? ys[1] - ys[0] : r.y1 - r.y0;
  for (const x of xs) {
    element('line', { x1: t.sx(x), x2: t.sx(x), y1: plot.y, y2: plot.y + plot.h, class: 'grid' }, svg);
    element('text', { x: t.sx(x), y: plot.y + plot.h + 16, 'text-anchor': 'middle', class: 'tick' }, svg).textContent = tickText(x, xStep);
  }
  for (const y of ys) {
    element('line', { x1: plot.x, x2: plot.x + plot.w, y1: t.sy(y), y2: t.sy(y), class: 'grid' }, svg);
    element('text', { x: plot.x - 6, y: t.sy(y) + 4, 'text-anchor': 'end', class: 'tick' }, svg).textContent = tickText(y, yStep);
  }
  element('text', { x: plot.x + plot.w / 2, y: box.height - 8, 'text-anchor': 'middle' }, svg).textContent = 'x (m)';
  // Hung from the chart's left edge, so that a phone's larger letters
  // grow towards the axis, never past the edge.
  element('text', { x: 4, y: plot.y + plot.h / 2, transform: `rotate(-90 4 ${plot.y + plot.h / 2})`, 'text-anchor': 'middle', 'dominant-baseline': 'hanging' }, svg).textContent = 'height (m)';
}

// A flight's curve with its apex ▲ and landing ○, `key` naming all three.
function drawCurve(inside, t, m, style, kind, key) {
  element('path', { d: pathOf(m.points, t), class: kind, stroke: style.colour, 'stroke-dasharray': style.dash, ...key }, inside);
  // An added curve's marker at a few of its points, evenly along it.
  if (style.kind !== undefined) {
    const every = Math.max(1, Math.floor(m.points.length / 7));
    for (let i = every; i < m.points.length - 1; i += every) {
      const mark = marker(style.kind, t.sx(m.points[i][0]), t.sy(m.points[i][1]), style.colour, false, inside);
      for (const [name, value] of Object.entries(key)) mark.setAttribute(name, value);
    }
  }
  if (m.apex) element('path', { d: `M${t.sx(m.apex[0])} ${t.sy(m.apex[1]) - 7}l6 10h-12z`, fill: style.colour, class: 'mark apex', ...key }, inside);
  if (m.range !== null) element('circle', { cx: t.sx(m.range), cy: t.sy(0), r: 5, fill: 'none', stroke: style.colour, 'stroke-width': 2, class: 'landing', ...key }, inside);
}

export function drawFlights() {
  const svg = document.getElementById('chart');
  svg.replaceChildren();
  if (!view.flights) return;
  const r = shownRanges();
  const t = transform(r);
  svg.dataset.view = [r.x0, r.x1, r.y0, r.y1].map(String).join(',');
  drawAxes(svg, r, t);
  const clip = element('clipPath', { id: 'plot-area' }, element('defs', {}, svg));
  element('rect', { x: plot.x, y: plot.y, width: plot.w, height: plot.h }, clip);
  element('rect', { x: plot.x, y: plot.y, width: plot.w, height: plot.h, class: 'axis', fill: 'none' }, svg);
  const inside = element('g', { 'clip-path': 'url(#plot-area)' }, svg);
  if (r.y0 < 0 && r.y1 > 0) element('line', { x1: plot.x, x2: plot.x + plot.w, y1: t.sy(0), y2: t.sy(0), class: 'ground' }, inside);
  if (view.ghost && view.before) {
    view.before.methods.forEach((m, k) => {
      if (view.hidden.has(k) || m.points.length === 0) return;
      element('path', { d: pathOf(m.points, t), class: 'curve ghost', stroke: styles[k % styles.length].colour, 'stroke-dasharray': styles[k % styles.length].dash }, inside);
    });
  }
  for (const { m, k } of shownMethods()) {
    if (m.points.length === 0) continue;
    const style = styles[k % styles.length];
    drawCurve(inside, t, m, style, 'curve', { 'data-file': m.file });
    if (m.points.length === 1) element('circle', { cx: t.sx(m.points[0][0]), cy: t.sy(m.points[0][1]), r: 4, fill: style.colour }, inside);
    if (view.time !== null) {
      const at = positionAt(m, view.time);
      if (at) element('circle', { cx: t.sx(at[0]), cy: t.sy(at[1]), r: 6, fill: style.colour, stroke: '#000', class: 'body', 'data-file': m.file }, inside);
    }
  }
  view.paths.forEach((m) => {
    if (m.points.length > 0) drawCurve(inside, t, m, addedStyle(m), 'curve added', { 'data-method': m.method });
  });
  const c = view.cursor;
  const on = c && !view.hidden.has(c.method) && view.flights.methods[c.method];
  if (on && on.points[c.index]) {
    const [x, y] = on.points[c.index];
    element('circle', { cx: t.sx(x), cy: t.sy(y), r: 7, fill: 'none', stroke: '#000', 'stroke-width': 2, class: 'cursor' }, inside);
  }
}

// A figure now beside the same figure of the job before, and how much it
// changed: "5.12 m before, now 0.772 m less".
function changeFrom(now, before, unit) {
  if (!Number.isFinite(now) || !Number.isFinite(before)) return `${figureText(before, 4)} ${unit} before`;
  const d = now - before;
  return `${figureText(before, 4)} ${unit} before, now ${d === 0 ? 'the same' : `${figureText(Math.abs(d), 3)} ${unit} ${d > 0 ? 'more' : 'less'}`}`;
}

// One entry of the legend: a button with the curve's swatch and `text`,
// and under it the flight's range, apex and flight time, and those of the
// job before (`was`) where it is kept; `key` names it (data-file or
// data-method) on both.
function legendEntry(style, text, m, key, press, was = null) {
  const entry = document.createElement('div');
  entry.className = 'entry';
  const item = document.createElement('button');
  item.type = 'button';
  item.className = 'item';
  Object.assign(item.dataset, key);
  const swatch = element('svg', { width: 40, height: 12, viewBox: '0 0 40 12', 'aria-hidden': 'true' });
  element('line', { x1: 0, x2: 40, y1: 6, y2: 6, stroke: style.colour, 'stroke-width': 3, 'stroke-dasharray': style.dash }, swatch);
  if (style.kind !== undefined) marker(style.kind, 20, 6, style.colour, false, swatch);
  item.append(swatch, text);
  item.addEventListener('click', press);
  const figures = document.createElement('p');
  figures.className = 'figures';
  Object.assign(figures.dataset, key);
  figures.textContent = `range ${figureText(m.range, 4)} m · apex ${m.apex ? figureText(m.apex[1], 4) : '-'} m · flight ${figureText(m.flight_time, 4)} s`;
  entry.append(item, figures);
  if (was) {
    const before = document.createElement('p');
    before.className = 'figures before';
    Object.assign(before.dataset, key);
    const apex = (one) => (one.apex ? one.apex[1] : NaN);
    before.textContent = `the job before${view.beforeJob ? ` (${jobChange(view.beforeJob, view.flightsJob)})` : ''}: range ${changeFrom(m.range, was.range, 'm')} · apex ${changeFrom(apex(m), apex(was), 'm')} · flight ${changeFrom(m.flight_time, was.flight_time, 's')}`;
    entry.appendChild(before);
  }
  document.getElementById('legend').appendChild(entry);
  return item;
}

// The legend: a button a method (pressed while it is shown), an added
// integrator's to remove it; then what the marks are.
export function drawLegend() {
  if (!view.flights) return;
  const legend = document.getElementById('legend');
  legend.replaceChildren();
  view.flights.methods.forEach((m, k) => {
    const item = legendEntry(styles[k % styles.length], m.label + (m.cut ? ' (cut: it had not come down)' : ''), m, { file: m.file }, () => {
      const hidden = new Set(view.hidden);
      if (hidden.has(k)) hidden.delete(k); else hidden.add(k);
      changeView({ hidden });
      document.querySelector(`#legend .item[data-file="${m.file}"]`).focus();
    }, view.ghost && view.before ? view.before.methods[k] : null);
    item.classList.toggle('hidden', view.hidden.has(k));
    item.setAttribute('aria-pressed', view.hidden.has(k) ? 'false' : 'true');
  });
  view.paths.forEach((m) => {
    const item = legendEntry(addedStyle(m), `${nameOf(m.method)} ✕`, m, { method: m.method }, () => {
      const place = view.paths.indexOf(m);
      changeView({ added: view.added.filter((name) => name !== m.method), paths: view.paths.filter((path) => path.method !== m.method) });
      // Its button is gone: the focus goes to the next one added (or the
      // one before, the last gone), else to where another is added.
      const left = document.querySelectorAll('#legend .item.added');
      (left[Math.min(place, left.length - 1)] || document.getElementById('add-integrator')).focus();
    });
    item.classList.add('added');
    item.setAttribute('aria-label', `${nameOf(m.method)}: remove it from the chart`);
  });
  const marks = document.createElement('p');
  marks.className = 'figures marks';
  marks.textContent = '▲ apex, the highest point; ○ landing, where the path crosses height 0';
  legend.appendChild(marks);
}

function say(text) {
  document.getElementById('readout').textContent = text;
}

function sayPoint(m, i) {
  const [x, y] = m.points[i];
  say(`${m.label}: x ${figureText(x)} m, height ${figureText(y)} m, time ${figureText(timeOf(m, i))} s`);
}

// Where the bodies are at the play's instant: the instant in the readout,
// and beneath the chart a row a body (its method, x, height, and the time
// it has flown, which stops at its landing), all of them whole on any
// screen.
function sayBodies() {
  say(`time ${figureText(view.time, 4)} s`);
  const table = document.getElementById('bodies');
  const body = table.querySelector('tbody');
  body.replaceChildren();
  for (const { m } of shownMethods()) {
    const at = positionAt(m, view.time);
    const flown = Number.isFinite(m.flight_time) ? Math.min(view.time, m.flight_time) : view.time;
    const cells = at ? [m.label, figureText(at[0], 4), figureText(at[1], 4), figureText(flown, 4)] : [m.label, 'not yet launched', '', ''];
    addRow(body, cells).dataset.file = m.file;
  }
  table.hidden = false;
}

export function clearReadout() {
  say('');
  document.getElementById('bodies').hidden = true;
}

function pointIn(svg, event) {
  const rect = svg.getBoundingClientRect();
  return { x: (event.clientX - rect.left) / rect.width * box.width, y: (event.clientY - rect.top) / rect.height * box.height };
}

// The value under the pointer: the nearest point of the curves shown.
function showReadout(svg, event) {
  if (!view.flights) return;
  const p = pointIn(svg, event);
  const t = transform(shownRanges());
  let best = null;
  for (const { m } of shownMethods()) {
    m.points.forEach(([x, y], i) => {
      const d = Math.hypot(t.sx(x) - p.x, t.sy(y) - p.y);
      if (!best || d < best.d) best = { d, m, i };
    });
  }
  if (!best || best.d > 30) { if (view.time === null) say(''); return; }
  sayPoint(best.m, best.i);
}

function zoomAround(cx, cy, f) {
  const r = shownRanges();
  setZoom({ x0: cx - (cx - r.x0) * f, x1: cx + (r.x1 - cx) * f, y0: cy - (cy - r.y0) * f, y1: cy + (r.y1 - cy) * f });
}

function pan(fx, fy) {
  const r = shownRanges();
  setZoom({ x0: r.x0 + fx * (r.x1 - r.x0), x1: r.x1 + fx * (r.x1 - r.x0), y0: r.y0 + fy * (r.y1 - r.y0), y1: r.y1 + fy * (r.y1 - r.y0) });
}

// The chart at the keyboard: the arrows walk a cursor along a curve (left
// and right a point, Page keys ten, Home and End the ends; up and down the
// next method shown), + and - zoom on the cursor, Shift and the arrows
// pan, 0 shows the whole flight again.
function chartKey(event) {
  const shown = shownMethods().filter(({ m }) => m.points.length > 0);
  if (shown.length === 0) return;
  const r = shownRanges();
  let at = shown.find(({ k }) => view.cursor && k === view.cursor.method) || shown[0];
  let index = view.cursor && view.cursor.method === at.k ? view.cursor.index : 0;
  const moves = { ArrowRight: 1, ArrowLeft: -1, PageDown: 10, PageUp: -10, End: Infinity, Home: -Infinity };
  if (event.shiftKey && event.key.startsWith('Arrow')) {
    const by = { ArrowRight: [0.1, 0], ArrowLeft: [-0.1, 0], ArrowUp: [0, 0.1], ArrowDown: [0, -0.1] }[event.key];
    pan(by[0], by[1]);
  } else if (event.key in moves) {
    index = Math.max(0, Math.min(at.m.points.length - 1, index + moves[event.key]));
  } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
    const [x] = at.m.points[index];
    at = shown[(shown.indexOf(at) + (event.key === 'ArrowDown' ? 1 : shown.length - 1)) % shown.length];
    // The same place along the flight on the next curve: the nearest x.
    const ps = at.m.points;
    index = ps.reduce((best, p, i) => (Math.abs(p[0] - x) < Math.abs(ps[best][0] - x) ? i : best), 0);
  } else if (event.key === '+' || event.key === '=' || event.key === '-') {
    const [cx, cy] = view.cursor ? at.m.points[index] : [r.x0 / 2 + r.x1 / 2, r.y0 / 2 + r.y1 / 2];
    zoomAround(cx, cy, event.key === '-' ? 1.25 : 0.8);
  } else if (event.key === '0') {
    setZoom(null);
  } else {
    return;
  }
  event.preventDefault();
  changeView({ cursor: { method: at.k, index } });
  sayPoint(at.m, index);
}

// Pointers: a mouse (or pen) drags a box to zoom. Fingers are the
// touch events' (setUpFingers): one scrolls the page, as anywhere else.
function setUpPointers(svg) {
  let start = null, rubber = null;
  svg.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || event.pointerType === 'touch') return;
    event.preventDefault();
    // Clicked, the chart is the wheel's (below), as it is when focused.
    svg.focus({ preventScroll: true });
    start = pointIn(svg, event);
    rubber = element('rect', { class: 'zoom-box', x: start.x, y: start.y, width: 0, height: 0 }, svg);
  });
  svg.addEventListener('pointermove', (event) => {
    if (event.pointerType === 'touch') return;
    showReadout(svg, event);
    if (!start) return;
    const p = pointIn(svg, event);
    rubber.setAttribute('x', Math.min(p.x, start.x)); rubber.setAttribute('y', Math.min(p.y, start.y));
    rubber.setAttribute('width', Math.abs(p.x - start.x)); rubber.setAttribute('height', Math.abs(p.y - start.y));
  });
  const lift = (event) => {
    if (!start) return;
    const p = pointIn(svg, event);
    const t = transform(shownRanges());
    const from = start;
    start = null;
    if (Math.abs(p.x - from.x) > 5 && Math.abs(p.y - from.y) > 5) {
      const xs = [t.dx(from.x), t.dx(p.x)].sort((a, b) => a - b), ys = [t.dy(from.y), t.dy(p.y)].sort((a, b) => a - b);
      setZoom({ x0: xs[0], x1: xs[1], y0: ys[0], y1: ys[1] });
    } else {
      drawFlights();
    }
  };
  window.addEventListener('pointerup', lift);
  window.addEventListener('pointercancel', lift);
  svg.addEventListener('pointerleave', () => { if (view.time === null) say(''); });
  // The wheel scrolls the page, as everywhere, until the chart is clicked
  // or focused: then it zooms the chart, and with Ctrl (or ⌘, or a
  // touchpad's pinch, which comes as the wheel with Ctrl) it always does.
  svg.addEventListener('wheel', (event) => {
    if (!event.ctrlKey && !event.metaKey && document.activeElement !== svg) return;
    event.preventDefault();
    const p = pointIn(svg, event);
    const t = transform(shownRanges());
    zoomAround(t.dx(p.x), t.dy(p.y), event.deltaY > 0 ? 1.25 : 0.8);
  }, { passive: false });
  svg.addEventListener('dblclick', () => setZoom(null));
}

// Two fingers pan and pinch the chart: the point under their middle stays
// under it, the ranges scaled by how much nearer they came. One finger is
// the page's, to scroll it (touch-action lets the browser have it), so
// that a phone's page is never caught by the chart.
function setUpFingers(svg) {
  let pinch = null;
  const middle = (touches) => {
    const [a, b] = [pointIn(svg, touches[0]), pointIn(svg, touches[1])];
    return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2, d: Math.hypot(a.x - b.x, a.y - b.y) };
  };
  svg.addEventListener('touchstart', (event) => {
    if (event.touches.length < 2) return;
    event.preventDefault();
    pinch = middle(event.touches);
  }, { passive: false });
  svg.addEventListener('touchmove', (event) => {
    if (event.touches.length < 2 || !pinch) return;
    event.preventDefault();
    const m = middle(event.touches);
    const r = shownRanges();
    const t = transform(r);
    const f = m.d > 0 && pinch.d > 0 ? pinch.d / m.d : 1;
    const [px, py] = [t.dx(pinch.x), t.dy(pinch.y)];
    const w = (r.x1 - r.x0) * f, h = (r.y1 - r.y0) * f;
    const x0 = px - (m.x - plot.x) / plot.w * w, y1 = py + (m.y - plot.y) / plot.h * h;
    setZoom({ x0, x1: x0 + w, y0: y1 - h, y1 });
    pinch = m;
  }, { passive: false });
  const lift = (event) => { pinch = event.touches.length >= 2 ? middle(event.touches) : null; };
  svg.addEventListener('touchend', lift);
  svg.addEventListener('touchcancel', lift);
}

// "play": the bodies move on one clock, a second of flight a second,
// the whole flight in 2 to 12 seconds; the time slider scrubs.
function setUpPlay() {
  const button = document.getElementById('play');
  const slider = document.getElementById('time');
  const stop = () => {
    if (view.work.playing !== null) cancelAnimationFrame(view.work.playing);
    view.work.playing = null;
    button.textContent = '▶ play';
    button.setAttribute('aria-pressed', 'false');
  };
  const show = (time) => {
    slider.value = String(time);
    changeView({ time });
    sayBodies();
  };
  button.addEventListener('click', () => {
    if (view.work.playing !== null) { stop(); return; }
    const total = flightTime();
    if (!(total > 0)) return;
    const rate = total / Math.min(12, Math.max(2, total));
    const from = view.time !== null && view.time < total ? view.time : 0;
    const started = performance.now();
    button.textContent = '❚❚ pause';
    button.setAttribute('aria-pressed', 'true');
    const frame = (now) => {
      const time = Math.min(total, from + (now - started) / 1000 * rate);
      show(time);
      if (time >= total) { stop(); return; }
      view.work.playing = requestAnimationFrame(frame);
    };
    view.work.playing = requestAnimationFrame(frame);
  });
  slider.addEventListener('input', () => { stop(); show(Number(slider.value)); });
}

// The play's slider over the flight of the job drawn.
export function fitTimeSlider() {
  const slider = document.getElementById('time');
  const total = flightTime();
  slider.max = String(total);
  slider.step = String(total / 1000 || 0.001);
  if (view.time !== null && view.time > total) changeView({ time: total });
}

export function setUpFlightsChart() {
  const svg = document.getElementById('chart');
  setUpPointers(svg);
  setUpFingers(svg);
  svg.addEventListener('keydown', chartKey);
  svg.addEventListener('blur', () => changeView({ cursor: null }));
  document.getElementById('reset-zoom').addEventListener('click', () => setZoom(null));
  const equal = document.getElementById('equal-scales');
  equal.checked = view.equal;
  equal.addEventListener('change', () => changeView({ equal: equal.checked }));
  const same = document.getElementById('same-work');
  same.checked = view.sameWork;
  same.addEventListener('change', () => changeView({ sameWork: same.checked }));
  const ghost = document.getElementById('ghost');
  ghost.checked = view.ghost;
  ghost.addEventListener('change', () => changeView({ ghost: ghost.checked }));
  setUpPlay();
}

// The integrators the study's table offers, in the list beside "add it to
// the chart"; `add` is called with the one chosen when the button is
// pressed, not as the list is walked (its arrows choose, they add nothing).
export function fillIntegrators(add) {
  const select = document.getElementById('add-integrator');
  for (const { method, name, order } of view.integrators) {
    if (method === 'verlet-quadratic' || method === 'verlet-linear') continue;  // among the four already
    const option = document.createElement('option');
    option.value = method;
    option.textContent = `${name} (order ${order})`;
    select.appendChild(option);
  }
  document.getElementById('add-integrator-button').addEventListener('click', () => {
    const chosen = select.value;
    if (chosen !== '' && !view.added.includes(chosen)) add(chosen);
  });
}
