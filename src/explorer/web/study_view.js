// The study of the integrators, drawn to teach: a log-log panel a law,
// each variant its colour, dash and marker (as trajectory-study's own
// chart draws it), the slope guides above the curves, a legend whose
// entries hide a variant; the rows in trajectory-study's narrow columns,
// or every column on request; and the error along the flight at one step.

import { element, figureText, marker } from './svg.js';
import { changeView, integratorOf, nameOf, studyFigures, view } from './view.js';

const laws = ['quadratic', 'linear'];
const titles = { quadratic: 'quadratic resistance', linear: 'linear resistance' };

export function lawOf(method) { return method.includes('quadratic') ? 'quadratic' : 'linear'; }

// A method's style: its look, which the server's list of integrators
// gives for every method (the same on trajectory-study's charts); a spare
// one until that list is here.
function styleOf(methods, method) {
  const row = integratorOf(method);
  if (row && row.colour) return { colour: row.colour, dash: row.dash, kind: row.marker };
  const spare = [['#6a1b9a', '3 1 1 1'], ['#ef6c00', '20 3 3 3'], ['#1565c0', '1 2'], ['#558b2f', '7 3 7 9']];
  const k = methods.filter((m) => lawOf(m) === lawOf(method)).indexOf(method);
  const [colour, dash] = spare[Math.max(k, 0) % spare.length];
  return { colour, dash, kind: 10 + Math.max(k, 0) };
}

// A phone's screen: the panels one above the other, with room for its
// larger letters (style.css), so that no tick or title overprints another.
const phone = window.matchMedia('(max-width: 600px)');
// Each panel's box: its width, the room above, left, right and below the
// plot, where its ticks and titles stand, and about how many ticks.
const sideBySide = { panelWidth: 430, top: 30, height: 400, left: 70, right: 0, below: 0, titleLift: 10, tickGap: 16, tickDrop: 4, titleGap: 40, ticks: 8 };
const stacked = { panelWidth: 900, top: 52, height: 480, left: 150, right: 45, below: 128, titleLift: 14, tickGap: 42, tickDrop: 7, titleGap: 84, ticks: 5 };

// Log-log panels, one a law, of `curves` [{method, points: [[x, y, hollow]]}]
// (only positive values drawn); `guides` adds the slopes 1 and 2, and a
// `level` above 0 a level line across both panels (a tolerance).
function drawPanels(svg, curves, methods, labels, guides, level = 0) {
  svg.replaceChildren();
  const layout = phone.matches ? stacked : sideBySide;
  const onTop = layout === stacked;
  const panelHeight = layout.top + layout.height + layout.below;
  svg.setAttribute('viewBox', `0 0 900 ${onTop ? 2 * panelHeight : 480}`);
  const shown = curves.filter((c) => !view.studyHidden.has(c.method))
    .map((c) => ({ ...c, points: c.points.filter(([x, y]) => x > 0 && y > 0 && Number.isFinite(x) && Number.isFinite(y)) }));
  const all = shown.flatMap((c) => c.points);
  if (all.length === 0) return;
  const lx = all.map((p) => Math.log10(p[0])), ly = all.map((p) => Math.log10(p[1]));
  if (level > 0) ly.push(Math.log10(level));
  const x0 = Math.floor(Math.min(...lx)), x1 = Math.max(Math.ceil(Math.max(...lx)), x0 + 1);
  const y0 = Math.floor(Math.min(...ly)), y1 = Math.max(Math.ceil(Math.max(...ly)), y0 + 1) + (guides ? 1 : 0);
  const { panelWidth, height, left } = layout;
  const every = (span) => Math.max(1, Math.ceil(span / layout.ticks));
  laws.forEach((law, p) => {
    const ox = onTop ? 0 : p * (panelWidth + 10);
    const top = layout.top + (onTop ? p * panelHeight : 0);
    const w = panelWidth - left - layout.right, h = height;
    const sx = (v) => ox + left + (v - x0) / (x1 - x0) * w;
    const sy = (v) => top + (y1 - v) / (y1 - y0) * h;
    const panel = element('g', { class: 'panel', 'data-law': law }, svg);
    element('text', { x: ox + left + w / 2, y: top - layout.titleLift, 'text-anchor': 'middle', class: 'title' }, panel).textContent = titles[law];
    for (let e = x0; e <= x1; e += every(x1 - x0)) {
      element('line', { x1: sx(e), x2: sx(e), y1: top, y2: top + h, class: 'grid' }, panel);
      element('text', { x: sx(e), y: top + h + layout.tickGap, 'text-anchor': 'middle', class: 'tick' }, panel).textContent = '1e' + e;
    }
    for (let e = y0; e <= y1; e += every(y1 - y0)) {
      element('line', { x1: ox + left, x2: ox + left + w, y1: sy(e), y2: sy(e), class: 'grid' }, panel);
      if (p === 0 || onTop) element('text', { x: ox + left - 6, y: sy(e) + layout.tickDrop, 'text-anchor': 'end', class: 'tick' }, panel).textContent = '1e' + e;
    }
    element('rect', { x: ox + left, y: top, width: w, height: h, class: 'axis', fill: 'none' }, panel);
    element('text', { x: ox + left + w / 2, y: top + h + layout.titleGap, 'text-anchor': 'middle' }, panel).textContent = labels.x;
    // Stacked, each panel has its height's title, hung from the edge.
    if (onTop) {
      element('text', { x: 2, y: top + h / 2, transform: `rotate(-90 2 ${top + h / 2})`, 'text-anchor': 'middle', 'dominant-baseline': 'hanging', class: 'y-title' }, panel).textContent = labels.y;
    }
    const clipId = svg.id + '-clip-' + law;
    element('rect', { x: ox + left, y: top, width: w, height: h }, element('clipPath', { id: clipId }, element('defs', {}, panel)));
    const inside = element('g', { 'clip-path': `url(#${clipId})` }, panel);
    if (level > 0) {
      element('path', { d: `M${sx(x0)} ${sy(Math.log10(level))}H${sx(x1)}`, stroke: '#b00020', 'stroke-width': 1.5, fill: 'none', class: 'tolerance' }, inside);
    }
    const mine = shown.filter((c) => lawOf(c.method) === law);
    if (guides && mine.length > 0) {
      // A decade above the highest curve at the largest step, so that no
      // guide lies on a curve there.
      const points = mine.flatMap((c) => c.points);
      const anchorX = Math.max(...points.map(([x]) => Math.log10(x)));
      const anchorY = Math.max(...points.filter(([x]) => Math.log10(x) === anchorX).map(([, y]) => Math.log10(y))) + 1;
      for (const [slope, dash] of [[1, '6 4'], [2, '2 3']]) {
        element('path', { d: `M${sx(x0)} ${sy(anchorY - slope * (anchorX - x0))}L${sx(x1)} ${sy(anchorY + slope * (x1 - anchorX))}`, stroke: '#555', 'stroke-dasharray': dash, fill: 'none', class: 'guide' }, inside);
      }
    }
    // Markers of curves that coincide are set apart, a few pixels each.
    const placed = [];
    const near = (x, y) => placed.some(([u, v]) => Math.abs(u - x) < 4 && Math.abs(v - y) < 4);
    for (const c of mine) {
      const style = styleOf(methods, c.method);
      const d = c.points.map(([x, y], i) => (i ? 'L' : 'M') + sx(Math.log10(x)).toFixed(2) + ' ' + sy(Math.log10(y)).toFixed(2)).join('');
      element('path', { d, stroke: style.colour, 'stroke-dasharray': style.dash, fill: 'none', 'stroke-width': 2, class: 'curve', 'data-method': c.method }, inside);
      if (c.points.length > 60) continue;
      for (const [x, y, hollow] of c.points) {
        let px = sx(Math.log10(x));
        const py = sy(Math.log10(y));
        while (near(px, py)) px += 7;
        placed.push([px, py]);
        marker(style.kind, px, py, style.colour, hollow, inside).dataset.method = c.method;
      }
    }
  });
  if (!onTop) {
    const middle = layout.top + height / 2;
    element('text', { x: 14, y: middle, transform: `rotate(-90 14 ${middle})`, 'text-anchor': 'middle' }, svg).textContent = labels.y;
  }
}

function drawLegend(answer) {
  const legend = document.getElementById('study-legend');
  legend.replaceChildren();
  const methods = answer.fits.map((f) => f.method);
  for (const fit of answer.fits) {
    const style = styleOf(methods, fit.method);
    const item = document.createElement('button');
    item.type = 'button';
    item.className = 'item' + (view.studyHidden.has(fit.method) ? ' hidden' : '');
    item.dataset.method = fit.method;
    item.setAttribute('aria-pressed', String(!view.studyHidden.has(fit.method)));
    const key = element('svg', { width: 40, height: 12, viewBox: '0 0 40 12', 'aria-hidden': 'true' });
    element('line', { x1: 0, x2: 40, y1: 6, y2: 6, stroke: style.colour, 'stroke-width': 2, 'stroke-dasharray': style.dash }, key);
    marker(style.kind, 20, 6, style.colour, false, key);
    item.append(key, `${nameOf(fit.method)}: order ${fit.order === null ? '- (fewer than two steps without a note)' : figureText(fit.order, 3, true)}`);
    item.addEventListener('click', () => {
      const studyHidden = new Set(view.studyHidden);
      if (studyHidden.has(fit.method)) studyHidden.delete(fit.method); else studyHidden.add(fit.method);
      changeView({ studyHidden });
      document.querySelector(`#study-legend .item[data-method="${fit.method}"]`).focus();
    });
    legend.appendChild(item);
  }
  const guides = document.createElement('span');
  guides.className = 'key';
  guides.textContent = 'grey dashed: slope 1 (first order); grey dotted: slope 2 (second order); hollow marker: a row with a note';
  legend.appendChild(guides);
}

// The rows: trajectory-study's narrow table (three digits), or every
// column to full digits; each method by its one name.
const narrow = [['step, s', (r) => String(r.step)], ['method', (r) => nameOf(r.method)], ['points', (r) => String(r.points)],
  ['max dev, m', (r) => figureText(r.max_deviation, 3)], ['order', (r) => figureText(r.order, 3)],
  ['range err, m', (r) => figureText(r.range_error, 3)], ['time err, s', (r) => figureText(r.flight_time_error, 3)], ['note', (r) => r.note]];
const full = (v) => (v === null ? '-' : String(v));
const wide = [['step, s', (r) => String(r.step)], ['method', (r) => nameOf(r.method)], ['points', (r) => String(r.points)],
  ['max deviation, m', (r) => full(r.max_deviation)], ['range, m', (r) => full(r.range)], ['reference range, m', (r) => full(r.reference_range)],
  ['range error, m', (r) => full(r.range_error)], ['order', (r) => full(r.order)], ['apex error, m', (r) => full(r.apex_error)],
  ['flight time error, s', (r) => full(r.flight_time_error)], ['note', (r) => r.note]];

function drawTable(answer) {
  const columns = view.wide ? wide : narrow;
  const head = document.querySelector('#study-table thead');
  head.replaceChildren();
  const top = document.createElement('tr');
  for (const [name] of columns) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = name;
    top.appendChild(th);
  }
  head.appendChild(top);
  const body = document.querySelector('#study-table tbody');
  body.replaceChildren();
  for (const r of answer.rows) {
    const row = document.createElement('tr');
    for (const [name, cell] of columns) {
      const td = document.createElement('td');
      td.textContent = cell(r);
      if (name === 'method' || name === 'note') td.className = 'text';
      row.appendChild(td);
    }
    body.appendChild(row);
  }
  document.getElementById('study-rows').textContent = `the ${answer.rows.length} rows`;
}

// The steps the error along the flight may be drawn at: the study's own.
function fillAlongSteps(answer) {
  const select = document.getElementById('along-step');
  const steps = [...new Set(answer.rows.map((r) => String(r.step)))];
  const wanted = ['', ...steps];
  if (view.along !== '' && !wanted.includes(view.along)) wanted.push(view.along);
  if ([...select.options].map((o) => o.value).join() === wanted.join()) { select.value = view.along; return; }
  select.replaceChildren();
  for (const s of wanted) {
    const option = document.createElement('option');
    option.value = s;
    option.textContent = s === '' ? 'none' : s + ' s';
    select.appendChild(option);
  }
  select.value = view.along;
}

// The tolerance typed, as a number above 0; 0 for none.
function toleranceTyped() {
  const t = Math.abs(Number(view.tolerance));
  return view.tolerance.trim() !== '' && Number.isFinite(t) && t > 0 ? t : 0;
}

// Where a method's figure keeps within `tolerance`: the largest step of
// the list at which it does, and the step at which the straight line
// fitted to it on the log-log chart (its rows without a note) crosses it.
function withinTolerance(points, tolerance) {
  const within = points.filter(([, y]) => Number.isFinite(y) && y <= tolerance).map(([x]) => x);
  const fitted = points.filter(([x, y, noted]) => !noted && x > 0 && y > 0 && Number.isFinite(y)).map(([x, y]) => [Math.log10(x), Math.log10(y)]);
  let crossing = null;
  if (fitted.length >= 2) {
    const n = fitted.length;
    const mx = fitted.reduce((a, [x]) => a + x, 0) / n, my = fitted.reduce((a, [, y]) => a + y, 0) / n;
    const sxx = fitted.reduce((a, [x]) => a + (x - mx) ** 2, 0), sxy = fitted.reduce((a, [x, y]) => a + (x - mx) * (y - my), 0);
    const slope = sxx > 0 ? sxy / sxx : 0;
    if (slope > 0) crossing = 10 ** (mx + (Math.log10(tolerance) - my) / slope);
  }
  return { largest: within.length > 0 ? Math.max(...within) : null, crossing };
}

function sayTolerance(curves, figure) {
  const place = document.getElementById('tolerance-words');
  place.replaceChildren();
  const tolerance = toleranceTyped();
  if (tolerance === 0) return;
  const [, words, unit] = figure;
  const list = document.createElement('ul');
  for (const c of curves.filter((one) => !view.studyHidden.has(one.method))) {
    const { largest, crossing } = withinTolerance(c.points, tolerance);
    const item = document.createElement('li');
    item.dataset.method = c.method;
    item.textContent = `${nameOf(c.method)}: ` + (largest === null ? `no step of the list keeps its ${words} within ${figureText(tolerance, 3)} ${unit}` :
      `its ${words} is within ${figureText(tolerance, 3)} ${unit} up to the step ${figureText(largest, 4)} s of the list`) +
      (crossing === null ? '' : `; its fitted line crosses the tolerance at the step ${figureText(crossing, 3)} s`);
    list.appendChild(item);
  }
  place.appendChild(list);
}

export function drawStudy() {
  const answer = view.study;
  if (!answer) return;
  drawTable(answer);
  drawLegend(answer);
  fillAlongSteps(answer);
  const figure = studyFigures.find(([name]) => name === view.studyFigure) || studyFigures[0];
  const [name, words, unit] = figure;
  const methods = answer.fits.map((f) => f.method);
  // The figure's size: a range error has a sign (in the table), a log
  // axis none.
  const curves = methods.map((method) => ({
    method,
    points: answer.rows.filter((r) => r.method === method)
      .map((r) => [r.step, r[name] === null ? NaN : Math.abs(r[name]), r.note !== '']),
  }));
  const svg = document.getElementById('study-chart');
  svg.setAttribute('aria-label', `${words} against the step, a panel a law`);
  drawPanels(svg, curves, methods,
    { x: 'time step (s)', y: `${words} (${unit})${name === 'max_deviation' ? '' : ', its size'}` }, true, toleranceTyped());
  sayTolerance(curves, figure);
}

// Work against precision: each method's largest distance against the
// accelerations it evaluated, a point a step.
export function drawWork() {
  const answer = view.workAnswer;
  if (!answer) return;
  const methods = view.study ? view.study.fits.map((f) => f.method) : [...new Set(answer.points.map((p) => p.method))];
  const curves = methods.map((method) => ({
    method,
    points: answer.points.filter((p) => p.method === method).map((p) => [p.evaluations, p.max_deviation, p.noted])
      .sort((a, b) => a[0] - b[0]),
  }));
  drawPanels(document.getElementById('work-chart'), curves, methods,
    { x: 'accelerations evaluated', y: 'largest distance from the reference (m)' }, false);
}

export function drawAlong() {
  const svg = document.getElementById('along-chart');
  svg.hidden = !view.alongAnswer || view.along === '';
  if (svg.hidden) { svg.replaceChildren(); return; }
  const methods = view.alongAnswer.curves.map((c) => c.method);
  drawPanels(svg, view.alongAnswer.curves, methods,
    { x: 't (s)', y: `distance from the reference at t (m), step ${view.alongAnswer.step} s` }, false);
}

// The study's table alone, as the view says (wide or not).
export function drawStudyTable() { if (view.study) drawTable(view.study); }

export function setUpStudy() {
  // Drawn again for the other screen when the page crosses a phone's width.
  phone.addEventListener('change', () => { if (view.study) { drawStudy(); drawWork(); drawAlong(); } });
  for (const name of ['variants', 'classic']) {
    const box = document.getElementById(name);
    box.checked = view[name];
    box.addEventListener('change', () => changeView({ [name]: box.checked }));
  }
  const wideBox = document.getElementById('wide');
  wideBox.checked = view.wide;
  wideBox.addEventListener('change', () => changeView({ wide: wideBox.checked }));
  const along = document.getElementById('along-step');
  along.addEventListener('change', () => changeView({ along: along.value }));
  const figure = document.getElementById('study-figure');
  for (const [name, words, unit] of studyFigures) {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = `${words} (${unit})`;
    figure.appendChild(option);
  }
  figure.value = view.studyFigure;
  figure.addEventListener('change', () => changeView({ studyFigure: figure.value }));
  // The steps are studied when their list is done (Enter, or leaving it).
  const steps = document.getElementById('study-steps');
  steps.value = view.studySteps;
  steps.addEventListener('change', () => changeView({ studySteps: steps.value.replace(/\s+/g, '') }));
  const tolerance = document.getElementById('tolerance');
  tolerance.value = view.tolerance;
  tolerance.addEventListener('input', () => changeView({ tolerance: tolerance.value.trim() }));
}
