// The explorer's page: the five numbers, the four flights on one chart,
// trajectory-compare's figures, and the study of the integrators. Every
// figure comes from the server, which computes it as the program and the
// tools do, and judges the numbers with the program's rules.

import { ask, passing } from './client.js';
import { addExport } from './export.js';
import { drawChanges, drawFigures, drawReferences, jobInWords, jobNotes, setUpChanges } from './figures_table.js';
import { clearReadout, drawFlights, drawLegend, fillIntegrators, fitTimeSlider, setUpFlightsChart } from './flights_chart.js';
import { setUpInputs, showRefusal, typedJob } from './inputs.js';
import { drawAlong, drawStudy, drawStudyTable, drawWork, setUpStudy } from './study_view.js';
import { addedStep, changeView, fields, jobQuery, linkOf, onViewChange, readLink, view } from './view.js';

const studyFields = ['angle', 'weight', 'resistance', 'speed'];

function say(id, text) {
  const place = document.getElementById(id);
  if (place.textContent !== text) place.textContent = text;
}

// The address always holds the view, so that a link reopens it.
function linkChanged() {
  history.replaceState(null, '', linkOf(view));
}

// The page says when it has settled (no redraw waiting or under way), for
// whoever drives it: body[data-busy="0"].
function settled() {
  document.body.dataset.busy = view.work.timer === null && view.work.running === 0 ? '0' : '1';
}

// A failure that may pass is asked again every two seconds until the
// explorer answers; the page then draws what the fields hold.
function tryAgainLater() {
  clearTimeout(view.work.retry);
  view.work.retry = setTimeout(() => { view.work.retry = null; refresh(); }, 2000);
}

// The chart marked as not showing the fields, where they hold a job not drawn.
// Whether a job differs from the one drawn.
function notDrawn(job) {
  return view.flightsJob !== null && fields.some((f) => view.flightsJob[f] !== job[f]);
}

function markStale(job) {
  const stale = notDrawn(job);
  document.getElementById('flights-stage').classList.toggle('stale', stale);
  document.getElementById('figures').classList.toggle('stale', stale);
  document.getElementById('references').classList.toggle('stale', stale);
  say('chart-state', stale ? `The chart, its legend and the figures still show ${jobInWords(view.flightsJob)}: not the numbers above.` : '');
}

async function refreshFlights(job) {
  const mine = ++view.work.flightsAsked;
  say('server-message', 'computing the four flights…');
  // The added integrators asked beside the four flights, not after them.
  const [got, references, ...paths] = await Promise.all([ask('/api/flights', jobQuery(job)), ask('/api/reference', jobQuery(job)),
    ...view.added.map((method) => ask('/api/path', jobQuery({ ...job, step: addedStep(job, method) }) + '&method=' + encodeURIComponent(method)))]);
  if (mine !== view.work.flightsAsked) return false;
  if (!got.ok) {
    showRefusal(got.field, got.field ? got.error : '');
    say('server-message', got.field ? `refused: ${got.error}` : got.error + (passing(got) ? '; trying again' : ''));
    markStale(job);
    if (passing(got)) tryAgainLater();
    return false;
  }
  const refused = paths.find((one) => !one.ok);
  if (refused) {
    say('server-message', `an added integrator: ${refused.error}`);
    if (passing(refused)) { tryAgainLater(); return false; }
  }
  showRefusal(null, '');
  if (!refused) say('server-message', '');
  // The zoom stays, so that a student can watch the landing move as the
  // step shrinks; the readout and the cursor of the job before go.
  clearReadout();
  changeView({
    paths: paths.filter((one) => one.ok).map((one) => one.answer),
    before: notDrawn(job) ? view.flights : view.before,
    beforeJob: notDrawn(job) ? view.flightsJob : view.beforeJob,
    flights: got.answer,
    flightsJob: job,
    cursor: null,
  });
  drawReferences(references.ok ? references.answer : null);
  say('job-line', jobInWords(job));
  say('job-notes', jobNotes(job, got.answer));
  markStale(job);
  document.body.dataset.drawn = jobQuery(job);
  return true;
}

async function refreshStudy() {
  const job = typedJob();
  // The job and its methods; the study's steps are its own, the error
  // along the flight's the one step it is drawn at.
  const base = jobQuery(job, studyFields) + (view.variants ? '&variants=1' : '') + (view.classic ? '&classic=1' : '');
  const q = base + (view.studySteps !== '' ? '&steps=' + encodeURIComponent(view.studySteps) : '');
  document.getElementById('study-csv').href = '/files/study.csv?' + q;
  const mine = ++view.work.studyAsked;
  ++view.work.running;
  settled();
  try {
    say('study-message', 'computing the study…');
    const [study, work, along] = await Promise.all([ask('/api/study', q), ask('/api/work', q),
      view.along === '' ? Promise.resolve(null) : ask('/api/along', base + '&steps=' + encodeURIComponent(view.along))]);
    if (mine !== view.work.studyAsked) return;
    const failed = [study, work, along].find((got) => got && !got.ok) || null;
    if (failed) {
      say('study-message', (failed.field ? 'refused: ' : '') + failed.error + (passing(failed) ? '; trying again' : ''));
      if (passing(failed)) tryAgainLater();
      return;
    }
    say('study-message', '');
    changeView({ study: study.answer, alongAnswer: along ? along.answer : null, workAnswer: work.answer });
    document.body.dataset.studied = q + (view.along === '' ? '' : '&along=' + view.along);
  } finally {
    --view.work.running;
    settled();
  }
}

async function refresh() {
  clearTimeout(view.work.retry);
  view.work.retry = null;
  ++view.work.running;
  settled();
  try {
    const job = typedJob();
    changeView({ job: { ...view.job, ...job } });
    const drawn = await refreshFlights(job);
    if (drawn && view.tab === 'study') await refreshStudy();
  } finally {
    --view.work.running;
    settled();
  }
}

// A number on its way, at a person's pace: "0", "0.", "0.0" on the way to
// 0.01, or one ending in its point, its exponent's "e" or a sign. It is no
// job yet, and the server's refusal of it ("the step must not be 0")
// would flash at every keystroke.
function stillTyping(text) {
  const t = text.trim();
  return /^[+-]?0*\.?0*$/.test(t) || /[.eE+-]$/.test(t);
}

// A change of a number: drawn half a second after the last keystroke (a
// person typing on is not judged keystroke by keystroke),
// or after a second and a half where a number is still on its way.
function later() {
  clearTimeout(view.work.timer);
  const typing = fields.some((name) => stillTyping(document.getElementById(name).value));
  view.work.timer = setTimeout(() => { view.work.timer = null; refresh(); }, typing ? 1500 : 500);
  settled();
}

function choose(tab, fetchStudy = true) {
  changeView({ tab });
  const study = tab === 'study';
  document.getElementById('flights-view').hidden = study;
  document.getElementById('study-view').hidden = !study;
  for (const [id, chosen] of [['show-flights', !study], ['show-study', study]]) {
    const button = document.getElementById(id);
    button.classList.toggle('chosen', chosen);
    button.setAttribute('aria-selected', String(chosen));
    button.setAttribute('tabindex', chosen ? '0' : '-1');
  }
  if (study && fetchStudy) refreshStudy();
}

function setUpTabs() {
  document.getElementById('show-flights').addEventListener('click', () => choose('flights'));
  document.getElementById('show-study').addEventListener('click', () => choose('study'));
  // The tabs as a tab list: the arrow keys move between them.
  for (const id of ['show-flights', 'show-study']) {
    document.getElementById(id).addEventListener('keydown', (event) => {
      const other = { ArrowLeft: id === 'show-flights' ? 'study' : 'flights', Home: 'flights', End: 'study' }[event.key] ||
        (event.key === 'ArrowRight' ? (id === 'show-flights' ? 'study' : 'flights') : null);
      if (!other) return;
      event.preventDefault();
      if (other !== view.tab) choose(other);
      document.getElementById('show-' + other).focus();
    });
  }
}

// What is drawn again when the view changes, in this order: the one table
// of it (view.js's changeView runs it).
const linkFields = ['job', 'tab', 'hidden', 'zoom', 'equal', 'ghost', 'variants', 'classic', 'wide', 'studyHidden', 'along', 'added',
  'studyFigure', 'studySteps', 'tolerance', 'sameWork'];
onViewChange(['flights'], fitTimeSlider);
onViewChange(['flights', 'paths', 'hidden', 'ghost', 'before', 'integrators'], drawLegend);
onViewChange(['flights', 'paths', 'hidden', 'zoom', 'equal', 'ghost', 'cursor', 'time'], drawFlights);
onViewChange(['flights', 'paths', 'integrators'], drawFigures);
onViewChange(['flights', 'before', 'fullDigits'], drawChanges);
onViewChange(['wide'], drawStudyTable);
onViewChange(['study', 'workAnswer', 'alongAnswer', 'studyHidden', 'integrators'], () => {
  if (view.study) { drawStudy(); drawWork(); drawAlong(); }
});
// The figure and the tolerance change the study's chart alone.
onViewChange(['studyFigure', 'tolerance'], () => { if (view.study) drawStudy(); });
onViewChange(linkFields, linkChanged);
onViewChange(['variants', 'classic', 'along', 'studySteps'], () => refreshStudy());
// An added integrator whose path is not here yet is asked for; all of
// them again at another work, or once their steps are known.
onViewChange(['added'], () => { if (view.added.some((m) => !view.paths.some((p) => p.method === m))) refresh(); });
onViewChange(['sameWork'], () => { if (view.added.length > 0) refresh(); });
onViewChange(['integrators'], () => { if (view.sameWork && view.added.length > 0) refresh(); });

readLink(location.search, view);
setUpInputs(later);
setUpFlightsChart();
setUpChanges();
setUpStudy();
setUpTabs();
// Each chart exported with what it needs to be read alone: a title, the
// job, its legend.
const jobLine = () => document.getElementById('job-line').textContent;
const launchLine = () => jobLine().replace(/^time step [^,]*, /, '') +
  ` · steps ${document.getElementById('study-steps').value || 'the tool\'s own'}`;
const chosen = (id) => { const s = document.getElementById(id); return s.selectedOptions.length ? s.selectedOptions[0].textContent : ''; };
const sayStudy = (t) => say('study-message', t);
addExport(document.getElementById('flights-export'), 'chart', 'trajectories', (t) => say('server-message', t),
  { title: () => 'Flight of a body launched from the ground', job: jobLine, legend: 'legend' });
addExport(document.getElementById('study-export'), 'study-chart', 'study', sayStudy,
  { title: () => `The integrators' ${chosen('study-figure')} against the step`, job: launchLine, legend: 'study-legend' });
addExport(document.getElementById('study-export'), 'work-chart', 'work', sayStudy,
  { title: () => 'Work against precision', job: launchLine, legend: 'study-legend' }, 'the work chart');
addExport(document.getElementById('study-export'), 'along-chart', 'along', sayStudy,
  { title: () => `The distance from the reference along the flight at step ${chosen('along-step')}`, job: launchLine, legend: 'study-legend' },
  'the chart along the flight');
// The link to the view, copied without leaving the page (the address
// holds the view), and said in the live region.
document.getElementById('copy-link').addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(location.href);
    say('server-message', 'copied: the link to this view is on the clipboard');
  } catch (error) {
    say('server-message', `the link could not be copied (${error.message}): it is the page's address`);
  }
});
document.getElementById('job').addEventListener('submit', (event) => { event.preventDefault(); refresh(); });
choose(view.tab, false);
refresh();
ask('/api/integrators', '').then((got) => {
  if (!got.ok) return;
  // Drawn before the list came, the rows' curves take their own looks now.
  changeView({ integrators: got.answer.integrators });
  fillIntegrators((method) => changeView({ added: [...view.added, method] }));
});
