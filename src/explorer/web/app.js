// The explorer's page: the five numbers, the four flights on one chart,
// trajectory-compare's figures, and the study of the integrators. Plain
// SVG drawn here; every figure comes from the server, which computes it as
// the program and the tools do.
'use strict';

const SVG = 'http://www.w3.org/2000/svg';
const fields = ['step', 'angle', 'weight', 'resistance', 'speed'];
const styles = [
  { colour: '#1f4e9c', dash: '' },
  { colour: '#c0392b', dash: '10 4' },
  { colour: '#1e8449', dash: '6 5' },
  { colour: '#8e44ad', dash: '2 4' },
  { colour: '#b9770e', dash: '12 3 3 3' },
];
// Each variant of a law its own dash, so that two that coincide (both and
// summed) are both seen.
const studyDashes = ['', '9 4', '3 3', '12 4 2 4', '1 5'];
const studyColours = { quadratic: ['#1f4e9c', '#5d8ad6', '#2e86c1', '#85c1e9', '#5a5a5a'], linear: ['#c0392b', '#e67e22', '#d35400', '#f1948a', '#6b4226'] };

let flights = null;       // the last /api/flights answer
let hidden = new Set();   // files of the methods left out of the chart
let view = null;          // the chart's ranges {x0, x1, y0, y1}, null for all
let studyWanted = false;
let timer = null;

// A number in the form the program's dialogue reads: an optional sign,
// digits with at most one full stop, an optional exponent. The same words
// as the tools for what is not one.
function readNumber(text) {
  if (!/^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/.test(text)) {
    let error = '"' + text + '" is not a number';
    if (text.includes(',')) error += ' (the decimal point is a full stop: 0.1, not 0,1)';
    return { error };
  }
  const value = Number(text.trim());
  if (!Number.isFinite(value)) return { error: '"' + text + '" is too large for a double' };
  return { value };
}

// The five numbers with the dialogue's rules, each message beside its field.
function readJob() {
  const job = {};
  let ok = true;
  for (const name of fields) {
    const input = document.getElementById(name);
    const got = readNumber(input.value);
    let error = got.error || '';
    if (!error && name === 'step' && got.value >= 1) error = 'the step must be less than 1';
    if (!error && name === 'step' && got.value === 0) error = 'the step must not be 0';
    if (!error && name === 'resistance' && got.value >= 1) error = 'the value of the resistance must be less than 1';
    document.getElementById(name + '-message').textContent = error;
    input.classList.toggle('wrong', error !== '');
    if (error) ok = false;
    job[name] = input.value.trim();
  }
  return ok ? job : null;
}

function query(job, names) {
  return names.map((n) => encodeURIComponent(n) + '=' + encodeURIComponent(job[n])).join('&');
}

function element(name, attributes, parent) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, v);
  if (parent) parent.appendChild(e);
  return e;
}

// Ticks at 1, 2 or 5 times a power of ten, about `count` of them.
function ticks(low, high, count) {
  const span = high - low;
  if (!(span > 0) || !Number.isFinite(span)) return [low];
  const raw = span / count;
  const power = Math.pow(10, Math.floor(Math.log10(raw)));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
  const out = [];
  for (let t = Math.ceil(low / step) * step; t <= high + step * 1e-9; t += step) out.push(Math.abs(t) < step * 1e-9 ? 0 : t);
  return out;
}

function tickText(v) {
  return Math.abs(v) >= 1e5 || (Math.abs(v) < 1e-3 && v !== 0) ? v.toExponential(1) : String(Number(v.toPrecision(6)));
}

// ---- The four flights ----

const box = { left: 70, right: 20, top: 20, bottom: 50, width: 900, height: 520 };

function dataRanges() {
  let x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (const m of flights.methods) {
    if (hidden.has(m.file)) continue;
    for (const [x, y] of m.points) {
      x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
    }
  }
  if (!(x1 > x0)) { x0 -= 0.5; x1 += 0.5; }
  if (!(y1 > y0)) { y0 -= 0.5; y1 += 0.5; }
  const xp = (x1 - x0) * 0.03, yp = (y1 - y0) * 0.05;
  return { x0: x0 - (x0 < 0 ? xp : 0), x1: x1 + xp, y0: y0 - yp, y1: y1 + yp };
}

// The ranges shown, widened so that both axes have the same scale when asked.
function shownRanges() {
  const r = Object.assign({}, view || dataRanges());
  if (document.getElementById('equal-scales').checked) {
    const w = box.width - box.left - box.right, h = box.height - box.top - box.bottom;
    const scale = Math.max((r.x1 - r.x0) / w, (r.y1 - r.y0) / h);
    const cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    r.x0 = cx - scale * w / 2; r.x1 = cx + scale * w / 2;
    r.y0 = cy - scale * h / 2; r.y1 = cy + scale * h / 2;
  }
  return r;
}

function transform(r) {
  const w = box.width - box.left - box.right, h = box.height - box.top - box.bottom;
  return {
    sx: (x) => box.left + (x - r.x0) / (r.x1 - r.x0) * w,
    sy: (y) => box.top + (r.y1 - y) / (r.y1 - r.y0) * h,
    dx: (px) => r.x0 + (px - box.left) / w * (r.x1 - r.x0),
    dy: (py) => r.y1 - (py - box.top) / h * (r.y1 - r.y0),
  };
}

function drawFlights() {
  const svg = document.getElementById('chart');
  svg.replaceChildren();
  if (!flights) return;
  const r = shownRanges();
  const t = transform(r);
  svg.dataset.view = [r.x0, r.x1, r.y0, r.y1].map((v) => v.toPrecision(6)).join(',');
  const plot = { x: box.left, y: box.top, w: box.width - box.left - box.right, h: box.height - box.top - box.bottom };
  for (const x of ticks(r.x0, r.x1, 10)) {
    element('line', { x1: t.sx(x), x2: t.sx(x), y1: plot.y, y2: plot.y + plot.h, class: 'grid' }, svg);
    element('text', { x: t.sx(x), y: plot.y + plot.h + 16, 'text-anchor': 'middle' }, svg).textContent = tickText(x);
  }
  for (const y of ticks(r.y0, r.y1, 8)) {
    element('line', { x1: plot.x, x2: plot.x + plot.w, y1: t.sy(y), y2: t.sy(y), class: 'grid' }, svg);
    element('text', { x: plot.x - 6, y: t.sy(y) + 4, 'text-anchor': 'end' }, svg).textContent = tickText(y);
  }
  element('text', { x: plot.x + plot.w / 2, y: box.height - 10, 'text-anchor': 'middle' }, svg).textContent = 'x, m';
  element('text', { x: 14, y: plot.y + plot.h / 2, transform: `rotate(-90 14 ${plot.y + plot.h / 2})`, 'text-anchor': 'middle' }, svg).textContent = 'height, m';
  const clip = element('clipPath', { id: 'plot-area' }, element('defs', {}, svg));
  element('rect', { x: plot.x, y: plot.y, width: plot.w, height: plot.h }, clip);
  element('rect', { x: plot.x, y: plot.y, width: plot.w, height: plot.h, class: 'axis', fill: 'none' }, svg);
  const inside = element('g', { 'clip-path': 'url(#plot-area)' }, svg);
  if (r.y0 < 0 && r.y1 > 0) element('line', { x1: plot.x, x2: plot.x + plot.w, y1: t.sy(0), y2: t.sy(0), class: 'ground' }, inside);
  flights.methods.forEach((m, k) => {
    if (hidden.has(m.file) || m.points.length === 0) return;
    const style = styles[k % styles.length];
    const d = m.points.map(([x, y], i) => (i ? 'L' : 'M') + t.sx(x).toFixed(2) + ' ' + t.sy(y).toFixed(2)).join('');
    element('path', { d, class: 'curve', stroke: style.colour, 'stroke-dasharray': style.dash, 'data-file': m.file }, inside);
    if (m.points.length === 1) element('circle', { cx: t.sx(m.points[0][0]), cy: t.sy(m.points[0][1]), r: 4, fill: style.colour }, inside);
    if (m.apex) {
      const [ax, ay] = m.apex;
      element('path', { d: `M${t.sx(ax)} ${t.sy(ay) - 7}l6 10h-12z`, fill: style.colour, class: 'mark apex', 'data-file': m.file }, inside);
    }
    if (m.range !== null) element('circle', { cx: t.sx(m.range), cy: t.sy(0), r: 5, fill: 'none', stroke: style.colour, 'stroke-width': 2, class: 'landing', 'data-file': m.file }, inside);
  });
  const on = cursor && flights.methods.find((m) => m.file === cursor.file && !hidden.has(m.file));
  if (on && on.points[cursor.index]) {
    const [x, y] = on.points[cursor.index];
    element('circle', { cx: t.sx(x), cy: t.sy(y), r: 7, fill: 'none', stroke: '#000', 'stroke-width': 2, class: 'cursor' }, inside);
  }
  element('rect', { x: plot.x, y: plot.y, width: plot.w, height: plot.h, fill: 'transparent', id: 'pointer-area' }, svg);
}

function drawLegend() {
  const legend = document.getElementById('legend');
  legend.replaceChildren();
  flights.methods.forEach((m, k) => {
    const style = styles[k % styles.length];
    const item = document.createElement('span');
    item.className = 'item' + (hidden.has(m.file) ? ' hidden' : '');
    item.dataset.file = m.file;
    // A toggle reached with Tab and pressed with Enter or Space, as a button is.
    item.setAttribute('role', 'button');
    item.setAttribute('tabindex', '0');
    item.setAttribute('aria-pressed', hidden.has(m.file) ? 'false' : 'true');
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.borderTopColor = style.colour;
    swatch.style.borderTopStyle = style.dash ? 'dashed' : 'solid';
    item.append(swatch, m.label + (m.cut ? ' (cut: it had not come down)' : ''));
    const toggle = () => {
      if (hidden.has(m.file)) hidden.delete(m.file); else hidden.add(m.file);
      const focused = document.activeElement === item;
      drawLegend();
      drawFlights();
      if (focused) document.querySelector(`#legend .item[data-file="${m.file}"]`).focus();
    };
    item.addEventListener('click', toggle);
    item.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); toggle(); }
    });
    legend.appendChild(item);
  });
}

function figureText(v) {
  return v === null || v === undefined ? '-' : String(Number(v.toPrecision(6)));
}

function drawFigures(job) {
  const body = document.querySelector('#figures tbody');
  body.replaceChildren();
  for (const m of flights.methods) {
    const row = document.createElement('tr');
    row.dataset.file = m.file;
    const cells = [m.label, m.report.points, m.report.steps, m.report.range, m.report.apex,
      m.report.deviation === undefined ? '' : m.report.deviation,
      m.report.range_diff === undefined ? '' : m.report.range_diff, figureText(m.flight_time)];
    cells.forEach((c, i) => {
      const cell = document.createElement('td');
      cell.textContent = c;
      if (i === 0) cell.className = 'text';
      row.appendChild(cell);
    });
    body.appendChild(row);
  }
  const downloads = document.getElementById('downloads');
  downloads.replaceChildren('Downloads: ');
  const q = query(job, fields);
  for (const m of flights.methods) {
    const a = document.createElement('a');
    a.href = '/files/' + encodeURIComponent(m.file) + '?' + q;
    a.textContent = m.file;
    a.setAttribute('download', m.file);
    downloads.appendChild(a);
  }
  const chart = document.createElement('a');
  chart.id = 'chart-svg';
  chart.href = '#';
  chart.textContent = 'the chart as SVG';
  chart.addEventListener('click', (event) => {
    const svg = document.getElementById('chart').cloneNode(true);
    svg.setAttribute('xmlns', SVG);
    const style = document.createElementNS(SVG, 'style');
    style.textContent = 'text{font:12px sans-serif;fill:#333}.grid{stroke:#e4e4e4}.axis{stroke:#333}.ground{stroke:#000;stroke-width:1.5}.curve{fill:none;stroke-width:2.2}';
    svg.insertBefore(style, svg.firstChild);
    const blob = new Blob([new XMLSerializer().serializeToString(svg)], { type: 'image/svg+xml' });
    chart.href = URL.createObjectURL(blob);
    chart.download = 'trajectories.svg';
    void event;
  });
  downloads.appendChild(chart);
}

// The value under the pointer: the nearest point of the curves shown.
function showReadout(event) {
  if (!flights) return;
  const svg = document.getElementById('chart');
  const p = pointIn(svg, event);
  const t = transform(shownRanges());
  let best = null;
  flights.methods.forEach((m) => {
    if (hidden.has(m.file)) return;
    m.points.forEach(([x, y], i) => {
      const d = Math.hypot(t.sx(x) - p.x, t.sy(y) - p.y);
      if (!best || d < best.d) best = { d, x, y, m, line: m.lines[i] };
    });
  });
  if (!best || best.d > 30) { document.getElementById('readout').textContent = ''; return; }
  sayPoint(best.m, best.x, best.y, best.line);
}

function sayPoint(m, x, y, line) {
  const time = (m.after_launch ? line : line - 1) * flights.step;
  document.getElementById('readout').textContent = `${m.label}: x ${figureText(x)} m, height ${figureText(y)} m, time ${figureText(time)} s`;
}

// The chart at the keyboard: the arrows walk a cursor along a curve (left
// and right, a point; up and down, the next method shown; Page keys, ten
// points), + and - zoom on the cursor, Shift and the arrows pan, 0 shows
// the whole flight again.
let cursor = null;  // {file, index} of the point the keyboard is on
function chartKey(event) {
  if (!flights) return;
  const shown = flights.methods.filter((m) => !hidden.has(m.file) && m.points.length > 0);
  if (shown.length === 0) return;
  const r = shownRanges();
  const pan = (fx, fy) => { view = { x0: r.x0 + fx * (r.x1 - r.x0), x1: r.x1 + fx * (r.x1 - r.x0), y0: r.y0 + fy * (r.y1 - r.y0), y1: r.y1 + fy * (r.y1 - r.y0) }; };
  let m = shown.find((s) => cursor && s.file === cursor.file) || shown[0];
  let index = cursor && cursor.file === m.file ? cursor.index : 0;
  const moves = { ArrowRight: 1, ArrowLeft: -1, PageDown: 10, PageUp: -10, End: Infinity, Home: -Infinity };
  if (event.shiftKey && event.key.startsWith('Arrow')) {
    pan(event.key === 'ArrowRight' ? 0.1 : event.key === 'ArrowLeft' ? -0.1 : 0, event.key === 'ArrowUp' ? 0.1 : event.key === 'ArrowDown' ? -0.1 : 0);
  } else if (event.key in moves) {
    index = Math.max(0, Math.min(m.points.length - 1, index + moves[event.key]));
  } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
    const k = (shown.indexOf(m) + (event.key === 'ArrowDown' ? 1 : shown.length - 1)) % shown.length;
    const [x] = m.points[index];
    m = shown[k];
    // The same place along the flight on the next curve: the nearest x.
    index = m.points.reduce((best, p, i) => (Math.abs(p[0] - x) < Math.abs(m.points[best][0] - x) ? i : best), 0);
  } else if (event.key === '+' || event.key === '=' || event.key === '-') {
    const [cx, cy] = cursor ? m.points[index] : [(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2];
    const f = event.key === '-' ? 1.25 : 0.8;
    view = { x0: cx - (cx - r.x0) * f, x1: cx + (r.x1 - cx) * f, y0: cy - (cy - r.y0) * f, y1: cy + (r.y1 - cy) * f };
  } else if (event.key === '0') {
    view = null;
  } else {
    return;
  }
  event.preventDefault();
  cursor = { file: m.file, index };
  drawFlights();
  const [x, y] = m.points[index];
  sayPoint(m, x, y, m.lines[index]);
}

function pointIn(svg, event) {
  const rect = svg.getBoundingClientRect();
  return { x: (event.clientX - rect.left) / rect.width * box.width, y: (event.clientY - rect.top) / rect.height * box.height };
}

function setUpZoom() {
  const svg = document.getElementById('chart');
  let start = null, rubber = null;
  // Pointer events: a mouse, a pen or a finger drags the box alike.
  svg.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    start = pointIn(svg, event);
    rubber = element('rect', { class: 'zoom-box', x: start.x, y: start.y, width: 0, height: 0 }, svg);
    event.preventDefault();
  });
  svg.addEventListener('pointermove', (event) => {
    showReadout(event);
    if (!start) return;
    const p = pointIn(svg, event);
    rubber.setAttribute('x', Math.min(p.x, start.x)); rubber.setAttribute('y', Math.min(p.y, start.y));
    rubber.setAttribute('width', Math.abs(p.x - start.x)); rubber.setAttribute('height', Math.abs(p.y - start.y));
  });
  window.addEventListener('pointerup', (event) => {
    if (!start) return;
    const p = pointIn(svg, event);
    const t = transform(shownRanges());
    if (Math.abs(p.x - start.x) > 5 && Math.abs(p.y - start.y) > 5) {
      const xs = [t.dx(start.x), t.dx(p.x)].sort((a, b) => a - b), ys = [t.dy(start.y), t.dy(p.y)].sort((a, b) => a - b);
      view = { x0: xs[0], x1: xs[1], y0: ys[0], y1: ys[1] };
    }
    start = null;
    drawFlights();
  });
  svg.addEventListener('pointerleave', () => { document.getElementById('readout').textContent = ''; });
  svg.addEventListener('wheel', (event) => {
    event.preventDefault();
    const p = pointIn(svg, event);
    const r = shownRanges();
    const t = transform(r);
    const cx = t.dx(p.x), cy = t.dy(p.y);
    const f = event.deltaY > 0 ? 1.25 : 0.8;
    view = { x0: cx - (cx - r.x0) * f, x1: cx + (r.x1 - cx) * f, y0: cy - (cy - r.y0) * f, y1: cy + (r.y1 - cy) * f };
    drawFlights();
  }, { passive: false });
  document.getElementById('reset-zoom').addEventListener('click', () => { view = null; drawFlights(); });
  svg.addEventListener('keydown', chartKey);
  svg.addEventListener('blur', () => { cursor = null; drawFlights(); });
  document.getElementById('equal-scales').addEventListener('change', drawFlights);
}

// ---- The study ----

function lawOf(method) { return method.includes('quadratic') ? 'quadratic' : 'linear'; }

// A marker a variant, drawn at (x, y): circle, square, triangle, diamond, cross.
function marker(kind, x, y, colour, hollow, parent) {
  const fill = hollow ? '#fff' : colour;
  const common = { fill, stroke: colour, 'stroke-width': 1.5, class: 'marker', 'data-kind': kind };
  if (kind === 0) return element('circle', { cx: x, cy: y, r: 4, ...common }, parent);
  if (kind === 1) return element('rect', { x: x - 3.5, y: y - 3.5, width: 7, height: 7, ...common }, parent);
  if (kind === 2) return element('path', { d: `M${x} ${y - 5}l4.5 8h-9z`, ...common }, parent);
  if (kind === 3) return element('path', { d: `M${x} ${y - 5}l5 5l-5 5l-5 -5z`, ...common }, parent);
  return element('path', { d: `M${x - 4} ${y - 4}l8 8M${x + 4} ${y - 4}l-8 8`, ...common, fill: 'none', 'stroke-width': 2 }, parent);
}

// The study: a panel a law, each variant its colour, dash and marker (as
// trajectory-study's own chart), the slope guides below the curves; the
// rows in a table that opens on demand.
function drawStudy(answer) {
  const body = document.querySelector('#study-table tbody');
  body.replaceChildren();
  for (const r of answer.rows) {
    const row = document.createElement('tr');
    for (const [i, v] of [r.step, r.method, r.points, r.max_deviation, r.range_error, r.order, r.apex_error, r.flight_time_error, r.note].entries()) {
      const cell = document.createElement('td');
      cell.textContent = typeof v === 'number' ? (i === 5 ? v.toFixed(2) : figureText(v)) : v === null ? '' : v;
      if (i === 1 || i === 8) cell.className = 'text';
      row.appendChild(cell);
    }
    body.appendChild(row);
  }
  document.getElementById('study-rows').textContent = `the ${answer.rows.length} rows`;
  const svg = document.getElementById('study-chart');
  svg.replaceChildren();
  const legend = document.getElementById('study-legend');
  legend.replaceChildren();
  const points = answer.rows.filter((r) => r.max_deviation > 0);
  if (points.length === 0) return;
  const lx = points.map((r) => Math.log10(r.step)), ly = points.map((r) => Math.log10(r.max_deviation));
  const x0 = Math.floor(Math.min(...lx)), x1 = Math.ceil(Math.max(...lx));
  const y0 = Math.floor(Math.min(...ly)) - 1, y1 = Math.ceil(Math.max(...ly));
  const laws = ['quadratic', 'linear'];
  const titles = { quadratic: 'quadratic resistance', linear: 'linear resistance' };
  const panelWidth = 430, top = 30, height = 400, left = 70;
  laws.forEach((law, p) => {
    const ox = p * (panelWidth + 10);
    const w = panelWidth - left, h = height;
    const sx = (v) => ox + left + (v - x0) / Math.max(1, x1 - x0) * w;
    const sy = (v) => top + (y1 - v) / Math.max(1, y1 - y0) * h;
    const panel = element('g', { class: 'panel', 'data-law': law }, svg);
    element('text', { x: ox + left + w / 2, y: top - 10, 'text-anchor': 'middle', class: 'title' }, panel).textContent = titles[law];
    for (let e = x0; e <= x1; ++e) {
      element('line', { x1: sx(e), x2: sx(e), y1: top, y2: top + h, class: 'grid' }, panel);
      element('text', { x: sx(e), y: top + h + 16, 'text-anchor': 'middle' }, panel).textContent = '1e' + e;
    }
    for (let e = y0; e <= y1; ++e) {
      element('line', { x1: ox + left, x2: ox + left + w, y1: sy(e), y2: sy(e), class: 'grid' }, panel);
      if (p === 0) element('text', { x: ox + left - 6, y: sy(e) + 4, 'text-anchor': 'end' }, panel).textContent = '1e' + e;
    }
    element('rect', { x: ox + left, y: top, width: w, height: h, class: 'axis', fill: 'none' }, panel);
    element('text', { x: ox + left + w / 2, y: top + h + 40, 'text-anchor': 'middle' }, panel).textContent = 'time step, s';
    const clipId = 'study-clip-' + law;
    element('rect', { x: ox + left, y: top, width: w, height: h }, element('clipPath', { id: clipId }, element('defs', {}, panel)));
    const inside = element('g', { 'clip-path': `url(#${clipId})` }, panel);
    // The slope guides a decade below the lowest deviation at the largest step.
    const mine = points.filter((r) => lawOf(r.method) === law);
    if (mine.length > 0) {
      const anchorX = Math.max(...mine.map((r) => Math.log10(r.step)));
      const anchorY = Math.min(...mine.filter((r) => Math.log10(r.step) === anchorX).map((r) => Math.log10(r.max_deviation))) - 1;
      for (const [slope, dash] of [[1, '6 4'], [2, '2 3']]) {
        element('path', { d: `M${sx(x0)} ${sy(anchorY - slope * (anchorX - x0))}L${sx(x1)} ${sy(anchorY + slope * (x1 - anchorX))}`, stroke: '#555', 'stroke-dasharray': dash, fill: 'none', class: 'guide' }, inside);
      }
    }
    let k = 0;
    for (const fit of answer.fits.filter((f) => lawOf(f.method) === law)) {
      const colour = studyColours[law][k % studyColours[law].length];
      const dash = studyDashes[k % studyDashes.length];
      const kind = k % 5;
      const rows = answer.rows.filter((r) => r.method === fit.method && r.max_deviation > 0);
      const d = rows.map((r, i) => (i ? 'L' : 'M') + sx(Math.log10(r.step)).toFixed(2) + ' ' + sy(Math.log10(r.max_deviation)).toFixed(2)).join('');
      element('path', { d, stroke: colour, 'stroke-dasharray': dash, fill: 'none', 'stroke-width': 2, class: 'curve', 'data-method': fit.method }, inside);
      for (const r of rows) marker(kind, sx(Math.log10(r.step)), sy(Math.log10(r.max_deviation)), colour, r.note !== '', inside);
      const item = document.createElement('span');
      item.className = 'item';
      const key = element('svg', { width: 40, height: 12, viewBox: '0 0 40 12', 'aria-hidden': 'true' });
      element('line', { x1: 0, x2: 40, y1: 6, y2: 6, stroke: colour, 'stroke-width': 2, 'stroke-dasharray': dash }, key);
      marker(kind, 20, 6, colour, false, key);
      item.append(key, `${fit.method}: order ${fit.order === null ? '- (fewer than two steps without a note)' : fit.order.toFixed(2)}`);
      legend.appendChild(item);
      ++k;
    }
  });
  element('text', { x: 14, y: top + height / 2, transform: `rotate(-90 14 ${top + height / 2})`, 'text-anchor': 'middle' }, svg).textContent = 'largest distance from the reference, m';
  const guides = document.createElement('span');
  guides.className = 'item';
  guides.textContent = 'grey dashed: slope 1 (first order); grey dotted: slope 2 (second order); hollow marker: a row with a note';
  legend.appendChild(guides);
}

// Answers can come back out of order: only the latest asked is drawn.
let studyAsked = 0;
let flightsAsked = 0;

async function refreshStudy(job) {
  const q = query(job, ['angle', 'weight', 'resistance', 'speed']) + (document.getElementById('variants').checked ? '&variants=1' : '');
  document.getElementById('study-csv').href = '/files/study.csv?' + q;
  const message = document.getElementById('study-message');
  message.textContent = 'computing…';
  const mine = ++studyAsked;
  const reply = await fetch('/api/study?' + q);
  const answer = await reply.json();
  if (mine !== studyAsked) return;
  if (!reply.ok) { message.textContent = answer.error; return; }
  message.textContent = '';
  drawStudy(answer);
}

// ---- Putting it together ----

async function refresh() {
  ++running;
  settled();
  try {
    await redraw();
  } finally {
    --running;
    settled();
  }
}

async function redraw() {
  const job = readJob();
  const server = document.getElementById('server-message');
  if (!job) return;
  history.replaceState(null, '', '/?' + query(job, fields));
  const mine = ++flightsAsked;
  const reply = await fetch('/api/flights?' + query(job, fields));
  const answer = await reply.json();
  if (mine !== flightsAsked) return;
  if (!reply.ok) { server.textContent = answer.error; return; }
  server.textContent = '';
  flights = answer;
  // The zoom stays, so that a student can watch the landing move as the
  // step shrinks; the readout of the job before goes.
  document.getElementById('readout').textContent = '';
  cursor = null;
  drawLegend();
  drawFlights();
  drawFigures(job);
  document.body.dataset.drawn = query(job, fields);
  if (studyWanted) await refreshStudy(job);
}

// The page says when it has settled (no redraw waiting or under way), for
// whoever drives it: body[data-busy="0"].
let running = 0;
function settled() {
  document.body.dataset.busy = timer === null && running === 0 ? '0' : '1';
}

function later() {
  clearTimeout(timer);
  timer = setTimeout(() => { timer = null; refresh(); }, 250);
  settled();
}

// A slider beside each number: the angle in degrees and the resistance on
// a straight scale, the others on a scale of powers of ten. Moving it
// types its value (two significant digits); typing moves it.
const sliders = {
  step: { log: true, min: -5, max: Math.log10(0.5), step: 0.01 },
  angle: { log: false, min: 0, max: 90, step: 1 },
  weight: { log: true, min: -2, max: 2, step: 0.01 },
  resistance: { log: false, min: -0.5, max: 0.99, step: 0.01 },
  speed: { log: true, min: -1, max: 3, step: 0.01 },
};

function addSlider(name) {
  const s = sliders[name];
  const input = document.getElementById(name);
  const slider = document.createElement('input');
  slider.type = 'range';
  slider.id = name + '-slider';
  slider.className = 'slider';
  Object.assign(slider, { min: s.min, max: s.max, step: s.step });
  slider.setAttribute('aria-label', input.parentElement.firstChild.textContent.trim() + ', slider');
  const follow = () => {
    const got = readNumber(input.value);
    if (got.error || (s.log && !(got.value > 0))) return;
    slider.value = String(s.log ? Math.log10(got.value) : got.value);
  };
  slider.addEventListener('input', () => {
    const v = s.log ? Math.pow(10, Number(slider.value)) : Number(slider.value);
    input.value = String(s.log ? Number(v.toPrecision(2)) : Number(v.toFixed(2)));
    later();
  });
  input.addEventListener('input', follow);
  input.insertAdjacentElement('afterend', slider);
  follow();
  return follow;
}

// ArrowUp and ArrowDown step a typed number by one in its last digit
// (0.01 to 0.02, 45 to 46), keeping its form; a number with an exponent,
// or none, is left as it is.
function stepByArrow(event) {
  if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
  const input = event.target;
  const text = input.value.trim();
  const m = /^([+-]?)(\d*)(?:\.(\d*))?$/.exec(text);
  if (!m || (m[2] === '' && !m[3])) return;
  event.preventDefault();
  const decimals = m[3] === undefined ? 0 : m[3].length;
  const units = BigInt((m[1] === '-' ? '-' : '') + (m[2] || '0') + (m[3] || '')) + (event.key === 'ArrowUp' ? 1n : -1n);
  const negative = units < 0n;
  const digits = (negative ? -units : units).toString().padStart(decimals + 1, '0');
  input.value = (negative ? '-' : '') + (decimals === 0 ? digits : digits.slice(0, -decimals) + '.' + digits.slice(-decimals));
  later();
}

function choose(tab) {
  studyWanted = tab === 'study';
  document.getElementById('flights-view').hidden = studyWanted;
  document.getElementById('study-view').hidden = !studyWanted;
  for (const [id, chosen] of [['show-flights', !studyWanted], ['show-study', studyWanted]]) {
    const button = document.getElementById(id);
    button.classList.toggle('chosen', chosen);
    button.setAttribute('aria-selected', String(chosen));
    button.setAttribute('tabindex', chosen ? '0' : '-1');
  }
  if (studyWanted) { const job = readJob(); if (job) refreshStudy(job); }
}

window.addEventListener('DOMContentLoaded', () => {
  const given = new URLSearchParams(location.search);
  for (const name of fields) {
    if (given.has(name)) document.getElementById(name).value = given.get(name);
    document.getElementById(name).addEventListener('input', later);
    document.getElementById(name).addEventListener('keydown', stepByArrow);
    const follow = addSlider(name);
    document.getElementById(name).addEventListener('keydown', () => setTimeout(follow, 0));
  }
  document.getElementById('job').addEventListener('submit', (event) => { event.preventDefault(); refresh(); });
  document.getElementById('show-flights').addEventListener('click', () => choose('flights'));
  document.getElementById('show-study').addEventListener('click', () => choose('study'));
  // The tabs as a tab list: the arrow keys move between them.
  for (const id of ['show-flights', 'show-study']) {
    document.getElementById(id).addEventListener('keydown', (event) => {
      if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
      const other = id === 'show-flights' ? 'study' : 'flights';
      choose(other);
      document.getElementById('show-' + other).focus();
    });
  }
  document.getElementById('variants').addEventListener('change', () => { const job = readJob(); if (job) refreshStudy(job); });
  setUpZoom();
  refresh();
});
