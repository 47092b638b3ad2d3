// The page's one state: what is shown (the part a link holds) and the
// answers it is drawn from. Every module reads this object and none keeps
// a state of its own; it is changed in one way only, changeView, which
// then draws again what depends on the fields changed (the page's one
// table of that, onViewChange, is main.js's). `work` is the page's own
// bookkeeping of its requests and timers, not what is shown.

export const fields = ['step', 'angle', 'weight', 'resistance', 'speed'];

// The figures the study's chart may draw against the step: the row's
// field, its words on the axis, and its unit.
export const studyFigures = [
  ['max_deviation', 'largest distance from the reference', 'm'],
  ['range_error', 'range error', 'm'],
  ['apex_error', 'apex error', 'm'],
  ['flight_time_error', 'flight-time error', 's'],
];

export const view = {
  // What a link holds.
  job: { step: '0.01', angle: '45', weight: '1', resistance: '0.1', speed: '10' },
  tab: 'flights',        // or 'study'
  hidden: new Set(),     // indices of the methods left out of the flights' chart
  zoom: null,            // the flights' chart's ranges {x0, x1, y0, y1}, null for all
  equal: true,           // both axes at the same scale
  ghost: false,          // the job before drawn faintly under the new one
  variants: false,       // the study's variants
  classic: false,        // the study's classic integrators
  wide: false,           // the study's wide table
  studyHidden: new Set(),// methods left out of the study's charts
  along: '',             // the step of the error along the flight, '' for none
  studyFigure: 'max_deviation', // the figure the study's chart draws against the step
  studySteps: '',        // the study's steps as typed (as --steps), '' for the tool's own
  tolerance: '',         // a tolerance the student typed, '' for none
  added: [],             // integrators of the study's table drawn beside the four flights
  sameWork: false,       // those added at the step that spends Verlet's evaluations, not the job's
  // What is drawn.
  flights: null,         // the last /api/flights answer drawn
  flightsJob: null,      // its job
  before: null,          // the answer drawn before it, for the ghost and the changes
  beforeJob: null,       // its job
  fullDigits: false,     // the changes to full digits
  study: null,           // the last /api/study answer drawn
  alongAnswer: null,     // the last /api/along answer drawn
  workAnswer: null,      // the last /api/work answer drawn
  paths: [],             // the /api/path answers of the added integrators, for the job drawn
  integrators: [],       // what /api/integrators offers
  cursor: null,          // {index, point} the chart's keyboard cursor is on
  time: null,            // the instant the bodies of "play" are at, null for none
  // The page's work: answers come back out of order, so only the latest
  // asked of each kind is drawn.
  work: { timer: null, running: 0, flightsAsked: 0, studyAsked: 0, retry: null, playing: null },
};

// What is drawn again when which fields change: [fields, draw] rows, in
// the order they are drawn.
const reactions = [];

export function onViewChange(names, draw) { reactions.push([new Set(names), draw]); }

// The one way the view changes: `change` holds the fields that take new
// values; each row of the table whose fields are among them is then
// drawn, once, in the table's order.
export function changeView(change) {
  Object.assign(view, change);
  const changed = Object.keys(change);
  for (const [names, draw] of reactions) {
    if (changed.some((name) => names.has(name))) draw();
  }
}

// The address of the page showing the view.
export function linkOf(v) {
  const q = new URLSearchParams();
  for (const name of fields) q.set(name, v.job[name]);
  if (v.tab !== 'flights') q.set('view', v.tab);
  if (v.hidden.size > 0) q.set('hide', [...v.hidden].sort().join(','));
  if (v.zoom) q.set('zoom', [v.zoom.x0, v.zoom.x1, v.zoom.y0, v.zoom.y1].map(String).join(','));
  if (!v.equal) q.set('equal', '0');
  if (v.ghost) q.set('ghost', '1');
  if (v.variants) q.set('variants', '1');
  if (v.classic) q.set('classic', '1');
  if (v.wide) q.set('wide', '1');
  if (v.studyHidden.size > 0) q.set('off', [...v.studyHidden].sort().join(','));
  if (v.along !== '') q.set('along', v.along);
  if (v.studyFigure !== 'max_deviation') q.set('figure', v.studyFigure);
  if (v.studySteps !== '') q.set('steps', v.studySteps);
  if (v.tolerance !== '') q.set('tolerance', v.tolerance);
  if (v.added.length > 0) q.set('add', v.added.join(','));
  if (v.sameWork) q.set('work', 'same');
  return '/?' + q.toString().replace(/\+/g, '%20');
}

// The view a link holds, laid over the defaults; what is not understood
// is left at its default.
export function readLink(search, v) {
  const q = new URLSearchParams(search);
  for (const name of fields) if (q.has(name)) v.job[name] = q.get(name);
  if (q.get('view') === 'study') v.tab = 'study';
  if (q.has('hide')) {
    v.hidden = new Set(q.get('hide').split(',').map(Number).filter((k) => Number.isInteger(k) && k >= 0 && k < 16));
  }
  if (q.has('zoom')) {
    const z = q.get('zoom').split(',').map(Number);
    if (z.length === 4 && z.every(Number.isFinite) && z[1] > z[0] && z[3] > z[2]) v.zoom = { x0: z[0], x1: z[1], y0: z[2], y1: z[3] };
  }
  v.equal = q.get('equal') !== '0';
  v.ghost = q.get('ghost') === '1';
  v.variants = q.get('variants') === '1';
  v.classic = q.get('classic') === '1';
  v.wide = q.get('wide') === '1';
  if (q.has('off')) v.studyHidden = new Set(q.get('off').split(',').filter((m) => m !== ''));
  if (q.has('along') && /^[0-9.eE+-]+$/.test(q.get('along'))) v.along = q.get('along');
  if (studyFigures.some(([name]) => name === q.get('figure'))) v.studyFigure = q.get('figure');
  if (q.has('steps') && /^[0-9.eE+,-]+$/.test(q.get('steps'))) v.studySteps = q.get('steps');
  if (q.has('tolerance') && /^[0-9.eE+-]+$/.test(q.get('tolerance'))) v.tolerance = q.get('tolerance');
  v.sameWork = q.get('work') === 'same';
  if (q.has('add')) v.added = [...new Set(q.get('add').split(',').filter((m) => /^[a-z0-9-]+$/.test(m)))].slice(0, 8);
}

// A method's row of the server's list of integrators; undefined until
// that list is here.
export function integratorOf(method) {
  return view.integrators.find((i) => i.method === method);
}

// A method's name in words, the one the page gives it everywhere (the
// server's list of integrators names each); its study name until that
// list is here.
export function nameOf(method) {
  const row = integratorOf(method);
  return row && row.name ? row.name : method;
}

// The step an added integrator runs at: the job's, or at the same work
// the step at which it evaluates the force as often as Verlet does, once
// a step (an adaptive one chooses its own steps: the job's).
export function addedStep(job, method) {
  const row = integratorOf(method);
  const perStep = row ? row.evaluations_per_step : null;
  return view.sameWork && perStep > 1 ? String(Number(job.step) * perStep) : job.step;
}

// The job's query for the server: the five numbers, or the study's four.
export function jobQuery(job, names = fields) {
  return names.map((n) => encodeURIComponent(n) + '=' + encodeURIComponent(job[n])).join('&');
}
