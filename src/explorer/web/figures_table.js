// trajectory-compare's figures for the four flights, cell for cell as it
// writes them, with each flight's time; and the program's four files to
// download.

import { figureText } from './svg.js';
import { changeView, view, jobQuery, nameOf } from './view.js';

// A row of `cells` at the end of `body`, the first its heading.
export function addRow(body, cells) {
  const row = document.createElement('tr');
  cells.forEach((c, i) => {
    const cell = document.createElement(i === 0 ? 'th' : 'td');
    if (i === 0) { cell.scope = 'row'; cell.className = 'text'; }
    cell.textContent = c;
    row.appendChild(cell);
  });
  body.appendChild(row);
  return row;
}

export function drawFigures() {
  if (!view.flights) return;
  const body = document.querySelector('#figures tbody');
  body.replaceChildren();
  for (const m of view.flights.methods) {
    addRow(body, [m.label, m.report.points, m.report.steps, m.report.range, m.report.apex,
      m.report.deviation === undefined ? '' : m.report.deviation,
      m.report.range_diff === undefined ? '' : m.report.range_diff, figureText(m.flight_time),
      m.exact ? '-' : m.report.steps]).dataset.file = m.file;
  }
  // The integrators added to the chart, beneath: their own figures, read
  // from their points (trajectory-compare reports on the program's files
  // alone), the step they ran at and the force evaluations it cost.
  for (const m of view.paths) {
    const at = Number(m.step) === Number(view.flightsJob.step) ? "at the job's step" : `at the same work: step ${figureText(m.step)} s`;
    const row = addRow(body, [`${nameOf(m.method)} (added, ${at})`, String(m.count), '', figureText(m.range, 7),
      m.apex ? figureText(m.apex[1], 7) : '-', '', '', figureText(m.flight_time), String(m.evaluations)]);
    row.dataset.method = m.method;
    row.className = 'added';
  }
  const downloads = document.getElementById('downloads');
  downloads.replaceChildren('The program\'s files: ');
  const q = jobQuery(view.flightsJob);
  for (const m of view.flights.methods) {
    downloads.append(`${m.label}: `);
    const a = document.createElement('a');
    a.href = '/files/' + encodeURIComponent(m.file) + '?' + q;
    a.textContent = m.file;
    a.setAttribute('download', m.file);
    downloads.appendChild(a);
  }
}

// Each Verlet file beside its law's reference, and its errors against it
// (the file's figure less the reference's); blank where none came.
export function drawReferences(references) {
  const body = document.querySelector('#references tbody');
  body.replaceChildren();
  if (!references || !view.flights) return;
  const signed = (v) => (v === null || !Number.isFinite(v) ? '-' : (v > 0 ? '+' : '') + figureText(v, 4));
  const less = (a, b) => (a === null || b === null || a === undefined || b === undefined ? null : a - b);
  for (const [law, file] of [['quadratic', 'For method Verle 1.txt'], ['linear', 'For method Verle 2.txt']]) {
    const r = references[law];
    const m = view.flights.methods.find((one) => one.file === file);
    if (!r || !m) continue;
    const apex = m.apex ? m.apex[1] : null;
    addRow(body, [law, figureText(r.range, 7), figureText(r.apex, 7), figureText(r.flight_time, 7), `${m.label} (${file})`,
      signed(less(m.range, r.range)), signed(less(apex, r.apex)), signed(less(m.flight_time, r.flight_time))]).dataset.law = law;
  }
}

// What differs between two jobs, in words: "time step 0.1 s".
export function jobChange(before, now) {
  const words = { step: ['time step', ' s'], angle: ['angle', '°'], weight: ['weight', ' kg'], resistance: ['resistance', ''], speed: ['speed', ' m/s'] };
  const differing = Object.keys(words).filter((f) => before[f] !== now[f]);
  const say = (job) => differing.map((f) => `${words[f][0]} ${job[f]}${words[f][1]}`).join(', ');
  return differing.length === 0 ? 'the same job' : `${say(before)} → ${say(now)}`;
}

// Each method's range, apex and flight time, the job before's beside the
// job now's and how much it changed, the change computed from the two
// figures as they came (the program's doubles), to four digits or all.
export function drawChanges() {
  const place = document.getElementById('changes');
  const body = document.querySelector('#changes-table tbody');
  body.replaceChildren();
  place.hidden = !(view.before && view.beforeJob && view.flights);
  if (place.hidden) return;
  document.getElementById('changes-job').textContent = `The job before differs in: ${jobChange(view.beforeJob, view.flightsJob)}.`;
  const digits = view.fullDigits ? 17 : 4;
  const apex = (m) => (m && m.apex ? m.apex[1] : NaN);
  const cell = (was, now) => {
    const change = Number.isFinite(was) && Number.isFinite(now) ? now - was : NaN;
    const delta = Number.isFinite(change) ? ` (${change > 0 ? '+' : ''}${figureText(change, digits)})` : '';
    return `${figureText(was, digits)} → ${figureText(now, digits)}${delta}`;
  };
  view.flights.methods.forEach((m, k) => {
    const was = view.before.methods[k];
    if (!was) return;
    addRow(body, [m.label, cell(was.range, m.range), cell(apex(was), apex(m)), cell(was.flight_time, m.flight_time)]).dataset.file = m.file;
  });
}

export function setUpChanges() {
  const box = document.getElementById('full-digits');
  box.checked = view.fullDigits;
  box.addEventListener('change', () => changeView({ fullDigits: box.checked }));
}

// The job drawn, in words: for the printed page, where the fields are not.
// Why a job draws curves that look wrong, in words beside the chart: the
// numbers are the program's to take, and it takes these too.
export function jobNotes(job, answer) {
  const notes = [];
  if (Number(job.step) < 0) notes.push('A negative step runs time backwards: each flight starts below the ground, and its first point ends it.');
  if (Number(job.weight) === 0) notes.push('A weight of 0 leaves the resistance over the weight no number: the flights with resistance have no height to draw.');
  const cut = answer.methods.filter((m) => m.cut).map((m) => m.label);
  if (cut.length > 0) notes.push(`${cut.join(', ')}: cut before ${cut.length === 1 ? 'it' : 'they'} came down, at the points a request may compute.`);
  return notes.join(' ');
}

export function jobInWords(job) {
  return `time step ${job.step} s, angle ${job.angle}°, weight ${job.weight} kg, resistance ${job.resistance} ` +
    `(kg/s linear, kg/m quadratic), speed ${job.speed} m/s; gravity 10 m/s²`;
}
