// The explorer's page in a real browser (headless Chromium), used as a
// person would: typing the five numbers, looking at the curves, hiding one,
// zooming and resetting, reading the figures, downloading a file, typing a
// decimal comma, and the study's view. The figures are held against
// trajectory-compare's report and the download against the program's file.
//
//   node explorer_page_test.mjs EXPLORER TRAJECTORY COMPARE STUDY SCREENSHOT.png
//
// Exits 77 (skipped) where no browser can start, 1 on a failure.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';
import { createRequire } from 'node:module';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// The programs run in directories of their own: their paths made absolute.
const [explorerBinary, trajectoryBinary, compareBinary, studyBinary, screenshotPath] = process.argv.slice(2).map((p) => resolve(p));
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const job = { step: '0.01', angle: '45', weight: '1', resistance: '0.1', speed: '10' };
const fields = ['step', 'angle', 'weight', 'resistance', 'speed'];
let passes = 0;
let failures = 0;

function check(name, ok, detail = '') {
  if (ok) { passes += 1; console.log(`ok: ${name}`); } else { failures += 1; console.log(`FAILED: ${name}${detail ? ': ' + detail : ''}`); }
}

// Drawn for the job `q`, and settled: no redraw waiting or under way.
function settledOn(page, q, timeout = 30000) {
  return page.waitForFunction((want) => document.body.dataset.drawn === want && document.body.dataset.busy === '0', { timeout }, q);
}

function query(j) { return fields.map((f) => `${f}=${encodeURIComponent(j[f])}`).join('&'); }

// The program's files and trajectory-compare's report for the job.
const work = mkdtempSync(join(tmpdir(), 'explorer-page-'));
const programDir = join(work, 'program');
const downloads = join(work, 'downloads');
spawnSync('mkdir', ['-p', programDir, downloads]);
spawnSync(trajectoryBinary, [], { cwd: programDir, input: fields.map((f) => job[f]).join(' ') + '\n' });
const report = spawnSync(compareBinary, ['--wide'], { cwd: programDir, encoding: 'utf8' }).stdout;

// The server on a port (0: a free one); restarted on the same one later.
function startServer(onPort) {
  const child = spawn(explorerBinary, ['--port', String(onPort)], { stdio: ['ignore', 'pipe', 'inherit'] });
  const said = new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const m = text.match(/Open http:\/\/127\.0\.0\.1:(\d+)\/ in a browser/);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', () => reject(new Error('the explorer ended before it said its address')));
  });
  return { child, said };
}
let server = startServer(0);
const port = await server.said;
const base = `http://127.0.0.1:${port}`;
async function stopServer() {
  const gone = new Promise((resolve) => { server.child.on('exit', resolve); });
  server.child.kill('SIGTERM');
  await gone;
}

let browser;
try {
  browser = await puppeteer.launch({
    executablePath: browserPath,
    headless: true,
    args: ['--no-sandbox', '--disable-dev-shm-usage', '--disable-gpu'],
  });
} catch (error) {
  console.log(`skipped: no browser can start (${browserPath}): ${error.message.split('\n')[0]}`);
  server.child.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
  process.exit(77);
}

// Pixels a metre on each axis, from the first two ticks of each: the x
// ticks stand centred under the box, the height's at its left.
function pixelsPerMetre(page) {
  return page.$$eval('#chart text.tick', (ticks) => {
    const along = (anchor, coordinate, sign) => {
      const t = ticks.filter((e) => e.getAttribute('text-anchor') === anchor).slice(0, 2);
      return sign * (Number(t[1].getAttribute(coordinate)) - Number(t[0].getAttribute(coordinate))) / (Number(t[1].textContent) - Number(t[0].textContent));
    };
    return [along('middle', 'x', 1), along('end', 'y', -1)];
  });
}

// Equal scales: a metre across is a metre up; without them the flight
// fills the box, and with them again the metres match once more.
async function equalScales(page) {
  const [x, y] = await pixelsPerMetre(page);
  check('with equal scales a metre across is a metre up', Math.abs(x / y - 1) < 0.02, `${x} ${y}`);
  // The height widened upwards only: the chart starts just under the
  // ground (the flights' lowest point), with no third of it below.
  const [, , y0, y1] = (await page.$eval('#chart', (c) => c.dataset.view)).split(',').map(Number);
  check('with equal scales the height starts at the ground', y0 < 0 && -y0 < 0.1 * (y1 - y0), `${y0} ${y1}`);
  await page.click('#equal-scales');
  const [xOff, yOff] = await pixelsPerMetre(page);
  check('without them the axes have scales of their own', Math.abs(xOff / yOff - 1) > 0.1, `${xOff} ${yOff}`);
  await page.click('#equal-scales');
  const [xOn, yOn] = await pixelsPerMetre(page);
  check('and with them again the same', Math.abs(xOn / yOn - 1) < 0.02, `${xOn} ${yOn}`);
}

// The page as assistive technology reads it, in the state it is in:
// axe-core finds nothing.
async function axeFinds(page, label) {
  // Evaluated as the browser's tools evaluate, so that the page's own
  // policy (scripts from itself only) stays as it is.
  await page.evaluate(readFileSync(axePath, 'utf8'));
  const found = await page.evaluate(async () => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'best-practice'] } });
    return result.violations.map((v) => `${v.id} (${v.nodes.length}): ${v.nodes.slice(0, 2).map((n) => n.target.join(' ')).join(', ')}`);
  });
  check(`axe-core finds nothing on ${label}`, found.length === 0, found.join('; '));
}

async function run() {
  const page = await browser.newPage();
  await page.setViewport({ width: 1200, height: 1100 });
  const consoleErrors = [];
  globalThis.pageErrors = consoleErrors;
  // A request the server refuses, or one made while it is stopped, is
  // logged by the browser itself: expected where the test makes one.
  page.on('console', (m) => {
    if (m.type() === 'error' && !(globalThis.refusalsExpected && /^Failed to load resource/.test(m.text()))) consoleErrors.push(m.text());
  });
  page.on('pageerror', (e) => consoleErrors.push(e.message));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });

  // Opening the page draws its default job; then the five numbers typed.
  await page.goto(base + '/');
  await page.waitForSelector('body[data-drawn]');
  for (const name of fields) {
    await page.click('#' + name, { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.type('#' + name, job[name]);
  }
  // Drawn for the job typed, and settled: no redraw waiting or under way.
  await page.waitForFunction((q) => document.body.dataset.drawn === q && document.body.dataset.busy === '0',
    { timeout: 30000 }, query(job));
  check('the address carries the five numbers', page.url() === `${base}/?${query(job)}`, page.url());

  const curves = await page.$$eval('#chart path.curve', (ps) => ps.map((p) => p.getAttribute('d').length));
  check('four curves are drawn', curves.length === 4 && curves.every((n) => n > 20), JSON.stringify(curves));
  const marks = await page.$$eval('#chart .apex, #chart .landing', (ms) => ms.length);
  check('the apexes and landings are marked', marks === 8, String(marks));

  // A method hidden from the legend, and shown again.
  await page.click('.legend .item[data-file="For method Verle 1.txt"]');
  const hidden = await page.$$eval('#chart path.curve', (ps) => ps.map((p) => p.dataset.file));
  check('a method is hidden from the legend', hidden.length === 3 && !hidden.includes('For method Verle 1.txt'), JSON.stringify(hidden));
  check('and the address says so at once', new URL(page.url()).searchParams.get('hide') === '2', page.url());
  await page.click('.legend .item[data-file="For method Verle 1.txt"]');
  check('and shown again', (await page.$$eval('#chart path.curve', (ps) => ps.length)) === 4);
  check('and the address no longer hides it', !new URL(page.url()).searchParams.has('hide'), page.url());

  // Zoom by a box dragged across the chart, by the wheel, and reset.
  const view = () => page.$eval('#chart', (svg) => svg.dataset.view);
  const whole = await view();
  const area = await (await page.$('#chart')).boundingBox();
  await page.mouse.move(area.x + area.width * 0.3, area.y + area.height * 0.3);
  await page.mouse.down();
  await page.mouse.move(area.x + area.width * 0.5, area.y + area.height * 0.6, { steps: 5 });
  await page.mouse.up();
  const zoomed = await view();
  check('dragging a box zooms in', zoomed !== whole && Number(zoomed.split(',')[1]) - Number(zoomed.split(',')[0]) < Number(whole.split(',')[1]) - Number(whole.split(',')[0]), `${whole} -> ${zoomed}`);
  await page.click('#reset-zoom');
  check('reset shows the whole flight again', (await view()) === whole);
  await page.mouse.move(area.x + area.width * 0.5, area.y + area.height * 0.5);
  // Whether the browser was left to scroll the page: the wheel's default
  // not prevented, as the window sees the event after the chart.
  await page.evaluate(() => window.addEventListener('wheel', (e) => { window.wheelScrolls = !e.defaultPrevented; }));
  await page.mouse.wheel({ deltaY: 120 });
  await page.waitForFunction(() => window.wheelScrolls !== undefined, { timeout: 5000 });
  check('the wheel alone over the chart scrolls the page, and zooms nothing',
    (await view()) === whole && (await page.evaluate(() => window.wheelScrolls)), `${await view()}`);
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.mouse.move(area.x + area.width * 0.5, area.y + area.height * 0.5);
  await zoomByWheel(page, -300);
  check('the wheel with Ctrl zooms, the page left where it is', (await view()) !== whole && !(await page.evaluate(() => window.wheelScrolls)));
  await page.click('#reset-zoom');
  // Once the chart is clicked the wheel alone zooms it; a click elsewhere
  // gives the wheel back to the page.
  await page.mouse.click(area.x + area.width * 0.5, area.y + area.height * 0.5);
  await page.mouse.wheel({ deltaY: -120 });
  await page.waitForFunction((w) => document.getElementById('chart').dataset.view !== w, { timeout: 5000 }, whole).catch(() => {});
  check('once the chart is clicked the wheel alone zooms it, the page left where it is', (await view()) !== whole && !(await page.evaluate(() => window.wheelScrolls)), await view());
  await page.click('#reset-zoom');
  await page.mouse.move(area.x + area.width * 0.5, area.y + area.height * 0.5);
  await page.mouse.wheel({ deltaY: 120 });
  await page.waitForFunction(() => window.wheelScrolls === true, { timeout: 5000 }).catch(() => {});
  check('and once focus is elsewhere the wheel scrolls the page again', (await view()) === whole && (await page.evaluate(() => window.wheelScrolls)), await view());
  await page.evaluate(() => window.scrollTo(0, 0));

  // The value under the pointer, on the vacuum parabola's apex.
  const apex = await page.$eval('#chart .apex[data-file="For method without resistance.txt"]', (m) => {
    const box = m.getBoundingClientRect();
    return { x: box.x + box.width / 2, y: box.y + box.height * 0.75 };
  });
  const chartTop = async () => page.$eval('#chart', (c) => c.getBoundingClientRect().top);
  const topBefore = await chartTop();
  await page.mouse.move(apex.x, apex.y);
  const readout = await page.$eval('#readout', (r) => r.textContent);
  check('the value under the pointer is shown, with its units', /x [-0-9.e]+ m, height [-0-9.e]+ m, time [-0-9.e]+ s/.test(readout), readout);
  check('and the chart does not move for it', (await chartTop()) === topBefore, `${topBefore} -> ${await chartTop()}`);
  const axes = await page.$$eval('#chart text', (ts) => ts.map((t) => t.textContent));
  check('the axes carry their units', axes.includes('x (m)') && axes.includes('height (m)'), JSON.stringify(axes.slice(-2)));

  // A zoom stays while a number changes, and the readout of the job before goes.
  await page.mouse.move(area.x + area.width * 0.5, area.y + area.height * 0.5);
  await zoomByWheel(page, -300);
  await page.mouse.move(apex.x, apex.y);
  const kept = await view();
  await page.mouse.move(0, 0);
  await page.hover('#angle');
  await page.mouse.move(apex.x, apex.y);
  await page.focus('#angle');
  await page.keyboard.press('ArrowUp');
  check('the arrow key steps a number by its last digit', (await page.$eval('#angle', (i) => i.value)) === '46');
  await page.waitForFunction((q) => document.body.dataset.drawn === q && document.body.dataset.busy === '0',
    { timeout: 30000 }, query({ ...job, angle: '46' }));
  check('the zoom stays when a number changes', (await view()) === kept, `${kept} -> ${await view()}`);
  check('the readout of the job before goes', (await page.$eval('#readout', (r) => r.textContent)) === '');
  await page.keyboard.press('ArrowDown');
  await page.waitForFunction((q) => document.body.dataset.drawn === q && document.body.dataset.busy === '0',
    { timeout: 30000 }, query(job));
  check('and back down', (await page.$eval('#angle', (i) => i.value)) === '45');
  await page.click('#reset-zoom');

  // A slider beside each number: moved from the keyboard, it types its value.
  await page.focus('#angle-slider');
  await page.keyboard.press('ArrowRight');
  check('the angle slider types its value', (await page.$eval('#angle', (i) => i.value)) === '46');
  await page.waitForFunction((q) => document.body.dataset.drawn === q && document.body.dataset.busy === '0',
    { timeout: 30000 }, query({ ...job, angle: '46' }));
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction((q) => document.body.dataset.drawn === q && document.body.dataset.busy === '0',
    { timeout: 30000 }, query(job));
  await page.focus('#step-slider');
  await page.keyboard.press('PageDown');
  const stepped = await page.$eval('#step', (i) => i.value);
  check('the step slider types a step on a scale of powers of ten', Number(stepped) > 0 && Number(stepped) < 0.01 && /^[0-9.e-]+$/.test(stepped), stepped);
  await page.waitForFunction((s) => document.body.dataset.busy === '0' && document.body.dataset.drawn.startsWith('step=' + encodeURIComponent(s)),
    { timeout: 30000 }, stepped);
  await page.click('#step', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#step', job.step);
  await page.waitForFunction((q) => document.body.dataset.drawn === q && document.body.dataset.busy === '0',
    { timeout: 30000 }, query(job));
  check('typing moves the slider', Math.abs((await page.$eval('#step-slider', (s) => Number(s.value))) + 2) < 1e-9);

  // The legend at the keyboard alone: reached with Tab, pressed with Enter.
  const verle = '.legend .item[data-file="For method Verle 1.txt"]';
  check('a legend entry is reached with Tab', (await page.$eval(verle, (i) => i.tabIndex)) === 0);
  await page.focus(verle);
  await page.keyboard.press('Enter');
  const afterEnter = await page.$$eval('#chart path.curve', (ps) => ps.length);
  const stillFocused = await page.$eval(verle, (i) => document.activeElement === i && i.getAttribute('aria-pressed'));
  check('Enter hides its method, and the entry keeps the focus', afterEnter === 3 && stillFocused === 'false', `${afterEnter} ${stillFocused}`);
  await page.keyboard.press(' ');
  check('Space shows it again', (await page.$$eval('#chart path.curve', (ps) => ps.length)) === 4);

  // The chart at the keyboard: a cursor walked along a curve, its point
  // read out; + zooms on it, 0 shows the whole flight again.
  await page.$eval('#chart', (c) => c.focus());
  check('the chart is reached with Tab', (await page.$eval('#chart', (c) => c.tabIndex)) === 0 && (await page.evaluate(() => document.activeElement.id)) === 'chart');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('PageDown');
  const walked = await page.$eval('#readout', (r) => r.textContent);
  check('the arrows walk a cursor along a curve and read its point', /^exact without resistance: x [0-9.e-]+ m, height [0-9.e-]+ m, time 0\.11 s$/.test(walked) &&
    (await page.$$eval('#chart .cursor', (c) => c.length)) === 1, walked);
  await page.keyboard.press('ArrowDown');
  check('down goes to the next curve', (await page.$eval('#readout', (r) => r.textContent)).startsWith('exact, linear resistance:'));
  await page.keyboard.press('+');
  check('+ zooms', (await view()) !== whole);
  await page.keyboard.press('0');
  check('0 shows the whole flight again', (await view()) === whole);
  await equalScales(page);
  await keyboardTour(page);
  await tinyZooms(page);
  await ghostAndPlay(page);

  // The page as assistive technology reads it: axe-core finds nothing.
  const axe = (label) => axeFinds(page, label);
  // A hidden method among them: its struck words are still readable.
  await page.click('.legend .item[data-file="For method Verle 1.txt"]');
  await axe('the flights, one method hidden');
  await page.click('.legend .item[data-file="For method Verle 1.txt"]');

  // The table's figures are trajectory-compare's, row for row.
  const rows = await page.$$eval('#figures tbody tr', (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));
  const rebuilt = rows.map((cells) => {
    let line = cells[0].padEnd(30) + ' ' + cells.slice(1, 3).map((c) => c.padStart(9)).join(' ') + ' ' + cells.slice(3, 5).map((c) => c.padStart(12)).join(' ');
    if (cells[5] !== '') line += ' ' + cells.slice(5, 7).map((c) => c.padStart(12)).join(' ');
    return line;
  });
  const reportRows = report.split('\n').slice(1).filter((l) => l !== '');
  check("the table holds trajectory-compare's figures", JSON.stringify(rebuilt) === JSON.stringify(reportRows), `\n${rebuilt.join('\n')}\nagainst\n${reportRows.join('\n')}`);
  check('each flight has its time', rows.every((cells) => /^[0-9.]+$/.test(cells[7])), JSON.stringify(rows.map((c) => c[7])));
  // Each Verlet file beside its law's reference: the quadratic law's range
  // the study's 5.890118 m, Verlet 1's error its range less that.
  const references = await page.$$eval('#references tbody tr', (trs) => Object.fromEntries(trs.map((tr) => [tr.dataset.law, [...tr.children].map((td) => td.textContent)])));
  const verlet1 = rows.find((cells) => cells[0] === 'Verlet, quadratic resistance');
  check('the quadratic law has its reference beside Verlet 1, and Verlet 1 its errors against it',
    references.quadratic && references.quadratic[1] === '5.890118' && references.quadratic[4] === 'Verlet, quadratic resistance (For method Verle 1.txt)' &&
    Math.abs(Number(references.quadratic[5]) - (Number(verlet1[3]) - 5.890118)) < 2e-4 && references.linear && references.linear[4] === 'Verlet, linear resistance (For method Verle 2.txt)',
    JSON.stringify(references));

  // A download is the program's file, byte for byte.
  await page.click('#downloads a[download="For method Verle 2.txt"]');
  const downloaded = join(downloads, 'For method Verle 2.txt');
  for (let k = 0; k < 300 && !existsSync(downloaded); ++k) await new Promise((r) => setTimeout(r, 100));
  check('a downloaded file is the program\'s own', existsSync(downloaded) && readFileSync(downloaded).equals(readFileSync(join(programDir, 'For method Verle 2.txt'))),
    existsSync(downloaded) ? 'the bytes differ' : `nothing downloaded: ${readdirSync(downloads)}`);

  await exportAndPrint(page);

  // The screenshot of the typical job, for the README.
  if (screenshotPath) {
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.mouse.move(0, 0);
    await page.screenshot({ path: screenshotPath, fullPage: false });
  }

  // A decimal comma: the message beside the field, nothing drawn anew.
  await page.click('#step', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  globalThis.refusalsExpected = true;
  await page.type('#step', '0,1');
  await page.waitForFunction(() => document.getElementById('step-message').textContent !== '');
  const message = await page.$eval('#step-message', (m) => m.textContent);
  check('a decimal comma is said to be no number, with the full stop named', message === '"0,1" is not a number (the decimal point is a full stop: 0.1, not 0,1)', message);
  // Settled: no redraw waiting or under way.
  await page.waitForFunction(() => document.body.dataset.busy === '0', { timeout: 30000 });
  check('and nothing is drawn for it', (await page.$eval('body', (b) => b.dataset.drawn)) === query(job));
  check('and the chart says it shows the job before', (await page.$eval('#flights-stage', (s) => s.classList.contains('stale'))) &&
    (await page.$eval('#chart-state', (s) => s.textContent)).startsWith('The chart, its legend and the figures still show time step 0.01 s') &&
    (await page.$eval('#figures', (t) => t.classList.contains('stale'))));
  // The rules are the server's: a step of 2 is refused in its words, and
  // the words take room kept for them: no field and not the chart moves.
  const places = () => page.evaluate(() => ['angle', 'weight', 'resistance', 'speed', 'chart'].map((id) => document.getElementById(id).getBoundingClientRect().top));
  await page.click('#step', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#step', job.step);
  await settledOn(page, query(job));
  const unrefused = await places();
  await page.click('#step', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#step', '2');
  await page.waitForFunction(() => document.getElementById('step-message').textContent === 'the step must be less than 1', { timeout: 30000 });
  check('a step of 2 is refused in the program\'s words', (await page.$eval('#step', (i) => i.getAttribute('aria-invalid'))) === 'true');
  const refused = await places();
  check('and the refusal moves no field below it, nor the chart', JSON.stringify(refused) === JSON.stringify(unrefused), `${unrefused} -> ${refused}`);
  await axe('a refusal, the chart and its figures stale');
  await page.click('#step', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#step', job.step);
  await settledOn(page, query(job));
  globalThis.refusalsExpected = false;
  check('the marks go when the fields are drawn again', (await page.$eval('#step-message', (m) => m.textContent)) === '' &&
    !(await page.$eval('#flights-stage', (s) => s.classList.contains('stale'))));
  check('a typical job has no note beside the chart', (await page.$eval('#job-notes', (n) => n.textContent)) === '');

  // Typed at a person's pace, 0.02 passes through 0, 0. and 0.0: none of
  // them is refused on the way, nor drawn.
  await page.evaluate(() => {
    window.stepMessages = [];
    new MutationObserver(() => window.stepMessages.push(document.getElementById('step-message').textContent))
      .observe(document.getElementById('step-message'), { childList: true, characterData: true, subtree: true });
  });
  await page.click('#step', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#step', '0.02', { delay: 400 });
  await settledOn(page, query({ ...job, step: '0.02' }));
  const onTheWay = await page.evaluate(() => window.stepMessages.filter((m) => m !== ''));
  check('a step typed at a person\'s pace is not refused on its way', onTheWay.length === 0, JSON.stringify(onTheWay));
  await page.click('#step', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#step', job.step);
  await settledOn(page, query(job));

  // Jobs the program takes whose curves look wrong say why beside them.
  for (const [field, value, start] of [['step', '-0.01', 'A negative step runs time backwards'], ['weight', '0', 'A weight of 0 leaves']]) {
    await page.click('#' + field, { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.type('#' + field, value);
    await settledOn(page, query({ ...job, [field]: value }));
    const note = await page.$eval('#job-notes', (n) => n.textContent);
    check(`a ${field} of ${value} says why its curves look as they do`, note.startsWith(start), note);
    await page.click('#' + field, { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.type('#' + field, job[field]);
    await settledOn(page, query(job));
  }
  check('and the note goes with the job', (await page.$eval('#job-notes', (n) => n.textContent)) === '');

  // The study: its rows and chart, then the variants. The views are a tab
  // list: the chosen one says so.
  await page.click('#show-study');
  check('the chosen view is selected', (await page.$eval('#show-study', (t) => t.getAttribute('aria-selected'))) === 'true' &&
    (await page.$eval('#show-flights', (t) => t.getAttribute('aria-selected'))) === 'false');
  await page.waitForFunction(() => document.querySelectorAll('#study-table tbody tr').length > 0, { timeout: 30000 });
  const studyRows = await page.$$eval('#study-table tbody tr', (trs) => trs.length);
  check('the study shows its rows', studyRows === 20, String(studyRows));
  // A chart not asked for takes no room, on screen and in print.
  const alongBox = await page.$eval('#along-chart', (c) => [c.hidden, c.getBoundingClientRect().height]);
  check('the hidden chart of the error along the flight takes no room', alongBox[0] === true && alongBox[1] === 0, JSON.stringify(alongBox));
  await page.emulateMediaType('print');
  const alongPrinted = await page.$eval('#along-chart', (c) => c.getBoundingClientRect().height);
  await page.emulateMediaType('screen');
  check('nor in print', alongPrinted === 0, String(alongPrinted));
  const legend = await page.$eval('#study-legend', (l) => l.textContent);
  check('the fitted orders are in the legend', /Verlet, quadratic resistance: order [0-9.]+/.test(legend) && /Verlet, linear resistance: order [0-9.]+/.test(legend), legend);
  check('the slope guides are drawn in each panel', (await page.$$eval('#study-chart .guide', (g) => g.length)) === 4);
  const panels = await page.$$eval('#study-chart .panel', (ps) => ps.map((p) => [p.dataset.law, [...p.querySelectorAll('path.curve')].map((c) => c.dataset.method)]));
  check('a panel a law, each with its own curves', JSON.stringify(panels) === JSON.stringify([['quadratic', ['verlet-quadratic']], ['linear', ['verlet-linear']]]), JSON.stringify(panels));
  await page.click('#variants');
  await page.waitForFunction(() => document.querySelectorAll('#study-table tbody tr').length === 100, { timeout: 60000 });
  const summed = await page.$eval('#study-legend', (l) => l.textContent);
  check('the variants come on with the switch, the summed form among them', /Verlet, linear resistance \(summed\): order/.test(summed), summed);
  const kinds = await page.$$eval('#study-chart .panel[data-law="quadratic"] .marker', (ms) => new Set(ms.map((m) => m.dataset.kind)).size);
  check('each variant of a law has a marker of its own', kinds === 5, String(kinds));
  const dashes = await page.$$eval('#study-chart path.curve', (ps) => ps.map((p) => `${p.dataset.method}=${p.getAttribute('stroke-dasharray')}`));
  const ofLaw = (law) => new Set(dashes.filter((d) => d.includes(law)).map((d) => d.split('=')[1])).size;
  check("each variant of a law has a dash of its own", ofLaw('quadratic') === 5 && ofLaw('linear') === 5, dashes.join(' '));
  await axe('the study');
  await studyDrawn(page);
  await page.focus('#show-study');
  await page.keyboard.press('ArrowLeft');
  check('the arrow keys move between the views', (await page.$eval('#flights-view', (v) => !v.hidden)) &&
    (await page.evaluate(() => document.activeElement.id)) === 'show-flights');
  await linkReopened(page);
  await firstView();
  await feedback();
  await layoutStaysPut();
  await addedTold();
  await serverGone(page);

  // On a phone: nothing wider than the screen, the chart's numbers legible.
  const phone = await browser.newPage();
  await phone.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  await phone.goto(base + '/?' + query(job));
  await phone.waitForSelector('body[data-drawn]');
  const width = await phone.evaluate(() => document.documentElement.scrollWidth);
  check('on a phone the page is no wider than the screen', width <= 390, String(width));
  const placed = await phone.evaluate(() => {
    const chart = document.getElementById('chart').getBoundingClientRect();
    const texts = [...document.querySelectorAll('#chart text')].map((t) => [t.textContent, t.getBoundingClientRect()]);
    const out = texts.filter(([, r]) => r.width > 0 && (r.left < chart.left - 0.5 || r.right > chart.right + 0.5 || r.top < chart.top - 0.5 || r.bottom > chart.bottom + 0.5)).map(([t]) => t);
    return { top: chart.top, bottom: chart.bottom, out };
  });
  check('on a phone the chart stands whole in the first view, beneath the numbers', placed.top > 0 && placed.bottom <= 844, JSON.stringify(placed));
  check("on a phone no title, tick or label of the chart runs past its edge", placed.out.length === 0, JSON.stringify(placed.out));
  const numbers = await phone.$eval('#chart text', (t) => t.getBoundingClientRect().height);
  check("on a phone the chart's numbers are legible (9 px or more)", numbers >= 9, `${numbers} px`);
  const phoneView = () => phone.$eval('#chart', (svg) => svg.dataset.view);
  const scrolled = () => phone.evaluate(() => window.scrollY);
  const spans = (v) => { const n = v.split(',').map(Number); return [n[1] - n[0], n[3] - n[2]]; };
  const before = await phoneView();
  const spot = await (await phone.$('#chart')).boundingBox();
  const touch = await phone.createCDPSession();
  const swipe = async (path) => {
    await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: path[0] });
    for (const points of path.slice(1)) await touch.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points });
    await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await phone.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  };
  // One finger up the chart scrolls the page, as anywhere on it; the
  // chart stays as it was.
  const top = await scrolled();
  await swipe([0.8, 0.65, 0.5, 0.35, 0.2].map((f) => [{ x: spot.x + spot.width / 2, y: spot.y + spot.height * f, id: 1 }]));
  await phone.waitForFunction((from) => window.scrollY > from + 20, { timeout: 5000 }, top).catch(() => {});
  const afterSwipe = await scrolled();
  check('on a phone one finger swiped up the chart scrolls the page', afterSwipe > top + 20, `${top} -> ${afterSwipe}`);
  check('and leaves the chart as it was', (await phoneView()) === before, `${before} -> ${await phoneView()}`);
  // The swipe's fling let run out, and the page put back at its top.
  await phone.evaluate(() => new Promise((done) => {
    let last = -1, still = 0;
    const look = () => { still = window.scrollY === last ? still + 1 : 0; last = window.scrollY; if (still >= 10) done(); else requestAnimationFrame(look); };
    look();
  }));
  await phone.evaluate(() => window.scrollTo(0, 0));
  // Two fingers moved together pan the chart, and the page stays.
  const pair = (dx, dy, d = 40) => [{ x: spot.x + spot.width / 2 - d + dx, y: spot.y + spot.height / 2 + dy, id: 1 },
    { x: spot.x + spot.width / 2 + d + dx, y: spot.y + spot.height / 2 + dy, id: 2 }];
  await swipe([pair(0, 0), pair(20, 15), pair(40, 30), pair(60, 45)]);
  const panned = await phoneView();
  check('on a phone two fingers dragged across the chart pan it, at the same scale', panned !== before && Math.abs(spans(panned)[0] / spans(before)[0] - 1) < 1e-3, `${before} -> ${panned}`);
  check('and the page stays where it was', (await scrolled()) === 0, String(await scrolled()));
  // Two fingers moved apart zoom in about their middle.
  await swipe([20, 40, 60, 80].map((d) => pair(0, 0, d)));
  const pinched = await phoneView();
  check('on a phone two fingers pinch to zoom', spans(pinched)[0] < spans(panned)[0] * 0.5, `${panned} -> ${pinched}`);
  await axeFinds(phone, 'the phone');
  // Play on a phone: the chart, its play button and where each body is
  // stand together in the first view, nothing wider than the screen.
  await phone.evaluate(() => window.scrollTo(0, 0));
  await phone.tap('#play');
  await phone.waitForFunction(() => !document.getElementById('bodies').hidden && Number(document.getElementById('time').value) > 0.3, { timeout: 10000 });
  const playing = await phone.evaluate(() => ({
    scrolled: window.scrollY,
    boxes: ['chart', 'play', 'bodies'].map((id) => { const r = document.getElementById(id).getBoundingClientRect(); return [id, r.top, r.bottom, r.right]; }),
    rows: document.querySelectorAll('#bodies tbody tr').length,
  }));
  check('on a phone the chart, play and a row for each of the four bodies are in the first view together, none past its edge',
    playing.rows === 4 && playing.boxes.every(([, top, bottom, right]) => top >= 0 && bottom <= 844 && right <= 390), JSON.stringify(playing));
  // The study on a phone, every curve in it: its chart comes first, and no
  // tick, title or label of its panels runs past the chart's edge or over
  // another.
  await phone.goto(`${base}/?${query(job)}&view=study&variants=1&classic=1`);
  await phone.waitForFunction(() => document.body.dataset.studied && document.body.dataset.busy === '0', { timeout: 60000 });
  const crowded = await phone.evaluate(() => ['study-chart', 'work-chart'].map((id) => {
    const chart = document.getElementById(id).getBoundingClientRect();
    const texts = [...document.querySelectorAll(`#${id} text`)].map((t) => [t.textContent, t.getBoundingClientRect()]).filter(([, r]) => r.width > 0);
    const out = texts.filter(([, r]) => r.left < chart.left - 0.5 || r.right > chart.right + 0.5 || r.top < chart.top - 0.5 || r.bottom > chart.bottom + 0.5).map(([t]) => t);
    const over = [];
    texts.forEach(([a, p], i) => texts.slice(i + 1).forEach(([b, q]) => {
      if (Math.min(p.right, q.right) - Math.max(p.left, q.left) > 1 && Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top) > 1) over.push(`${a}/${b}`);
    }));
    return { id, top: chart.top, out, over };
  }));
  check("on a phone the study's chart comes first, and none of its texts runs past its edge or over another",
    crowded[0].top < 844 && crowded.every((c) => c.out.length === 0 && c.over.length === 0), JSON.stringify(crowded));
  await phone.close();
  check('the page logs no error', consoleErrors.length === 0, consoleErrors.join('; '));
}

// CIEDE2000 between two sRGB colours ([r, g, b], 0 to 255).
function ciede2000(p, q) {
  const lab = ([r, g, b]) => {
    const lin = (c) => { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
    const [R, G, B] = [lin(r), lin(g), lin(b)];
    const xyz = [(0.4124 * R + 0.3576 * G + 0.1805 * B) / 0.95047, 0.2126 * R + 0.7152 * G + 0.0722 * B, (0.0193 * R + 0.1192 * G + 0.9505 * B) / 1.08883];
    const f = xyz.map((t) => (t > 216 / 24389 ? Math.cbrt(t) : (24389 / 27 * t + 16) / 116));
    return [116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])];
  };
  const [[L1, a1, b1], [L2, a2, b2]] = [lab(p), lab(q)];
  const rad = Math.PI / 180;
  const Cm = (Math.hypot(a1, b1) + Math.hypot(a2, b2)) / 2;
  const G = 0.5 * (1 - Math.sqrt(Cm ** 7 / (Cm ** 7 + 25 ** 7)));
  const [a1p, a2p] = [(1 + G) * a1, (1 + G) * a2];
  const [C1, C2] = [Math.hypot(a1p, b1), Math.hypot(a2p, b2)];
  const hue = (b, a) => ((Math.atan2(b, a) / rad) + 360) % 360;
  const [h1, h2] = [hue(b1, a1p), hue(b2, a2p)];
  let dh = h2 - h1;
  if (C1 * C2 === 0) dh = 0; else if (dh > 180) dh -= 360; else if (dh < -180) dh += 360;
  const dH = 2 * Math.sqrt(C1 * C2) * Math.sin(dh / 2 * rad);
  const Lm = (L1 + L2) / 2, Cmp = (C1 + C2) / 2;
  let hm = h1 + h2;
  if (C1 * C2 !== 0) hm = Math.abs(h1 - h2) > 180 ? (hm < 360 ? (hm + 360) / 2 : (hm - 360) / 2) : hm / 2;
  const T = 1 - 0.17 * Math.cos((hm - 30) * rad) + 0.24 * Math.cos(2 * hm * rad) + 0.32 * Math.cos((3 * hm + 6) * rad) - 0.2 * Math.cos((4 * hm - 63) * rad);
  const SL = 1 + 0.015 * (Lm - 50) ** 2 / Math.sqrt(20 + (Lm - 50) ** 2), SC = 1 + 0.045 * Cmp, SH = 1 + 0.015 * Cmp * T;
  const RT = -Math.sin(60 * Math.exp(-(((hm - 275) / 25) ** 2)) * rad) * 2 * Math.sqrt(Cmp ** 7 / (Cmp ** 7 + 25 ** 7));
  const [l, c, h] = [(L2 - L1) / SL, (C2 - C1) / SC, dH / SH];
  return Math.sqrt(l * l + c * c + h * h + RT * c * h);
}

// Every curve a student can have on the chart at once, the four and eight
// added, told apart: their colours as Chromium shows them to normal sight
// and under each simulated deficiency at least 10 apart in CIEDE2000
// (where 2 or 3 is the least two patches side by side are told apart by;
// thin curves ask for far more), and without colour at all, by their
// dashes and markers. Then "at the same work".
async function addedTold() {
  const page = await browser.newPage();
  await page.setViewport({ width: 1366, height: 900 });
  const eight = ['euler', 'symplectic-euler', 'velocity-verlet', 'rk4'].flatMap((m) => [`${m}-quadratic`, `${m}-linear`]);
  await page.goto(`${base}/?${query(job)}&add=${eight.join(',')}`);
  await page.waitForFunction(() => document.querySelectorAll('#chart path.curve.added').length === 8 && document.body.dataset.busy === '0', { timeout: 30000 });
  const looks = await page.$$eval('#chart path.curve', (ps) => ps.map((p) => ({ colour: p.getAttribute('stroke'), dash: p.getAttribute('stroke-dasharray'),
    marker: p.dataset.method ? [...document.querySelectorAll(`#chart .marker[data-method="${p.dataset.method}"]`)].map((m) => m.dataset.kind)[0] : 'none' })));
  check('twelve curves are drawn, the four and the eight added', looks.length === 12, String(looks.length));
  // Each colour painted as a patch, and read back from the screen.
  await page.evaluate((colours) => {
    const strip = document.createElement('div');
    strip.id = 'test-patches';
    strip.style.cssText = 'position:fixed;left:0;top:0;z-index:9;display:flex';
    for (const c of colours) { const d = document.createElement('div'); d.style.cssText = `width:20px;height:20px;background:${c}`; strip.appendChild(d); }
    document.body.appendChild(strip);
  }, looks.map((l) => l.colour));
  const cdp = await page.createCDPSession();
  const nearest = [];
  for (const type of ['none', 'deuteranopia', 'protanopia', 'tritanopia']) {
    await cdp.send('Emulation.setEmulatedVisionDeficiency', { type });
    const shot = await page.screenshot({ encoding: 'base64', clip: { x: 0, y: 0, width: 20 * looks.length, height: 20 } });
    const seen = await page.evaluate(async (png, n) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + png;
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.width; canvas.height = img.height;
      const g = canvas.getContext('2d');
      g.drawImage(img, 0, 0);
      const scale = img.width / (20 * n);
      return [...Array(n).keys()].map((k) => [...g.getImageData(Math.floor((20 * k + 10) * scale), Math.floor(10 * scale), 1, 1).data.slice(0, 3)]);
    }, shot, looks.length);
    let least = { d: Infinity };
    for (let i = 0; i < seen.length; ++i) {
      for (let j = i + 1; j < seen.length; ++j) {
        const d = ciede2000(seen[i], seen[j]);
        if (d < least.d) least = { d, pair: `${looks[i].colour} ${looks[j].colour}` };
      }
    }
    nearest.push(`${type}: ${least.d.toFixed(1)} (${least.pair})`);
    check(`every two of the twelve curves' colours stay apart under ${type === 'none' ? 'normal sight' : type} (${nearest.at(-1)})`, least.d >= 10);
  }
  await cdp.send('Emulation.setEmulatedVisionDeficiency', { type: 'none' });
  await page.evaluate(() => document.getElementById('test-patches').remove());
  check('in greyscale every two curves differ by their dash, and every added one by its marker',
    new Set(looks.map((l) => l.dash)).size === 12 && new Set(looks.slice(4).map((l) => l.marker)).size === 8 && looks.slice(4).every((l) => l.marker !== undefined),
    JSON.stringify(looks));
  const legendMarks = await page.$$eval('#legend .item.added svg .marker', (ms) => ms.map((m) => m.dataset.kind));
  check("each added integrator's legend entry shows its marker", JSON.stringify(legendMarks) === JSON.stringify(looks.slice(4).map((l) => l.marker)), JSON.stringify(legendMarks));
  // At the same work: RK4 at four times the step, its evaluations about
  // Verlet's (one a step), and its row saying so.
  const row = (method) => page.$eval(`#figures tr.added[data-method="${method}"]`, (r) => [...r.children].map((c) => c.textContent));
  const sameStep = await row('rk4-quadratic');
  check("an added integrator's row says it ran at the job's step, with its force evaluations", sameStep[0].endsWith("(added, at the job's step)") && Number(sameStep[8]) > 0, JSON.stringify(sameStep));
  await axeFinds(page, 'the flights with eight integrators added');
  // Removed at the keyboard, the third added gives the focus to the next.
  await page.focus(`#legend .item.added[data-method="${eight[2]}"]`);
  await page.keyboard.press('Enter');
  await page.waitForFunction((m) => !document.querySelector(`#legend .item.added[data-method="${m}"]`), {}, eight[2]);
  check('an added integrator removed at the keyboard hands the focus to the next one',
    (await page.evaluate(() => document.activeElement.dataset.method)) === eight[3], await page.evaluate(() => document.activeElement.outerHTML.slice(0, 80)));
  await page.goto(`${base}/?${query(job)}&add=${eight.join(',')}`);
  await page.waitForFunction(() => document.querySelectorAll('#chart path.curve.added').length === 8 && document.body.dataset.busy === '0', { timeout: 30000 });
  await page.click('#same-work');
  await page.waitForFunction(() => document.querySelector('#figures tr.added[data-method="rk4-quadratic"] th').textContent.includes('same work') && document.body.dataset.busy === '0', { timeout: 30000 });
  const rk4 = await row('rk4-quadratic');
  const verlet = await page.$eval('#figures tr[data-file="For method Verle 1.txt"]', (r) => [...r.children].map((c) => c.textContent));
  check('at the same work RK4 runs at four times the step, as many force evaluations as Verlet, and says so',
    rk4[0].endsWith('(added, at the same work: step 0.04 s)') && Math.abs(Number(rk4[8]) / Number(verlet[8]) - 1) < 0.1 && new URL(page.url()).searchParams.get('work') === 'same',
    JSON.stringify([rk4, verlet[8]]));
  await page.close();
}

// The wheel turned with Ctrl held, as the chart zooms.
async function zoomByWheel(page, deltaY) {
  await page.keyboard.down('Control');
  await page.mouse.wheel({ deltaY });
  await page.keyboard.up('Control');
}

async function typeInto(page, name, text) {
  await page.click('#' + name, { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#' + name, text);
}

const chartView = (page) => page.$eval('#chart', (svg) => svg.dataset.view);

// At 1366x768 everything a first look needs is above the fold.
async function firstView() {
  const page = await browser.newPage();
  await page.setViewport({ width: 1366, height: 768 });
  await page.goto(base + '/?' + query(job));
  await settledOn(page, query(job));
  const outside = await page.evaluate(() => [...document.querySelectorAll('#job input, #chart, #legend .item, #legend .figures')]
    .filter((e) => { const r = e.getBoundingClientRect(); return r.height === 0 || r.bottom > innerHeight || r.right > innerWidth; })
    .map((e) => e.id || `${e.className} ${e.textContent.slice(0, 30)}`));
  check("at 1366x768 the numbers, the chart, the legend and each method's figures are above the fold", outside.length === 0, outside.join('; '));
  const figures = await page.$$eval('#legend .figures[data-file]', (fs) => fs.map((f) => f.textContent));
  check('the legend gives each method its range, apex and flight time, with units',
    figures.length === 4 && figures.every((f) => /^range [0-9.e-]+ m · apex [0-9.e-]+ m · flight [0-9.e-]+ s$/.test(f)), JSON.stringify(figures));
  check('the legend explains the apex and landing marks', /▲ apex.*○ landing/.test(await page.$eval('#legend', (l) => l.textContent)));
  await page.close();
}

// Tab alone, from the top: every control is reached, each with its focus seen.
async function keyboardTour(page) {
  // A click on the heading sets where Tab starts, as it does for a person.
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.click('h1');
  const reached = [];
  const unseen = [];
  for (let k = 0; k < 80; ++k) {
    await page.keyboard.press('Tab');
    const got = await page.evaluate(() => {
      const e = document.activeElement;
      if (e === document.body) return null;
      const key = e.id || (e.dataset.file && e.classList.contains('item') ? 'legend:' + e.dataset.file : '') ||
        (e.getAttribute('download') ? 'download:' + e.getAttribute('download') : e.tagName + ' ' + e.textContent.trim().slice(0, 20));
      const style = getComputedStyle(e);
      return { key, seen: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 };
    });
    if (got === null || reached.includes(got.key)) break;
    reached.push(got.key);
    if (!got.seen) unseen.push(got.key);
  }
  const wanted = [...fields.flatMap((f) => [f, f + '-slider']), 'show-flights', 'equal-scales', 'ghost', 'reset-zoom', 'play', 'time', 'chart',
    'legend:For method without resistance.txt', 'legend:For method Verle 2.txt', 'chart-svg', 'chart-png', 'download:For method Verle 1.txt'];
  const missed = wanted.filter((w) => !reached.includes(w));
  check('Tab alone reaches every control of the flights', missed.length === 0, `missed ${missed.join(', ')}; reached ${reached.join(', ')}`);
  check('and each shows its focus', unseen.length === 0, unseen.join(', '));
  // The chart's ring covers nothing that must be read: not the readout
  // beneath it.
  // Reached by the keyboard, as a student would: Tab from the time slider.
  await page.focus('#time');
  await page.keyboard.press('Tab');
  const ring = await page.evaluate(() => {
    const chart = document.getElementById('chart');
    const style = getComputedStyle(chart);
    const reach = Math.max(0, parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth));
    const c = chart.getBoundingClientRect();
    const r = document.getElementById('readout').getBoundingClientRect();
    const apart = (a0, a1, b0, b1) => a1 <= b0 + 0.5 || b1 <= a0 + 0.5;
    return { focused: chart.matches(':focus-visible'), reach, clear: apart(c.top - reach, c.bottom + reach, r.top, r.bottom) || apart(c.left - reach, c.right + reach, r.left, r.right) };
  });
  check("the chart's focus ring leaves the readout beside it clear", ring.focused && ring.clear, JSON.stringify(ring));
}

// Twenty tiny boxes in a row: the axes keep a few finite ticks.
async function tinyZooms(page) {
  const area = await (await page.$('#chart')).boundingBox();
  for (let k = 0; k < 20; ++k) {
    await page.mouse.move(area.x + area.width * 0.5, area.y + area.height * 0.45);
    await page.mouse.down();
    await page.mouse.move(area.x + area.width * 0.5 + 8, area.y + area.height * 0.45 + 8, { steps: 2 });
    await page.mouse.up();
  }
  const ticks = await page.$$eval('#chart text.tick', (ts) => ts.map((t) => [t.getAttribute('text-anchor'), t.textContent]));
  const xs = ticks.filter(([a]) => a === 'middle').map(([, t]) => t);
  const shown = (await chartView(page)).split(',').map(Number);
  check('20 tiny box zooms in a row leave a few finite, distinct ticks',
    ticks.length >= 4 && ticks.length <= 40 && ticks.every(([, t]) => Number.isFinite(Number(t))) && new Set(xs).size === xs.length &&
    shown.every(Number.isFinite) && shown[1] > shown[0], JSON.stringify(ticks));
  await page.click('#reset-zoom');
}

// The job before as faint curves; the bodies on one clock.
async function ghostAndPlay(page) {
  await page.click('#ghost');
  await typeInto(page, 'step', '0.02');
  await settledOn(page, query({ ...job, step: '0.02' }));
  check('the job before stays as faint curves', (await page.$$eval('#chart path.ghost', (g) => g.length)) === 4);
  // Before and now side by side, and the change: asked apart, the two answers.
  const rangeOf = async (step) => page.evaluate(async (q) => (await (await fetch('/api/flights?' + q)).json()).methods
    .find((m) => m.file === 'For method Verle 1.txt').range, query({ ...job, step }));
  const [was, now] = [await rangeOf(job.step), await rangeOf('0.02')];
  const said = await page.$eval('#legend .figures.before[data-file="For method Verle 1.txt"]', (p) => p.textContent);
  const d = now - was;
  const want = `the job before (time step 0.01 s → time step 0.02 s): range ${Number(was.toPrecision(4))} m before, now ${Number(Math.abs(d).toPrecision(3))} m ${d > 0 ? 'more' : 'less'}`;
  check('the legend names the job before, and says each of its figures and how much it changed', said.startsWith(want + ' · apex '), `${said} / ${want}`);
  // The table of changes: before → now (the change), to four digits, and
  // to full digits the two answers' own numbers and their difference.
  const changed = () => page.$eval('#changes-table tr[data-file="For method Verle 1.txt"] td', (td) => td.textContent);
  const four = await changed();
  check('the changes table gives the range before → now and the change',
    four === `${Number(was.toPrecision(4))} → ${Number(now.toPrecision(4))} (${d > 0 ? '+' : ''}${Number(d.toPrecision(4))})` &&
    (await page.$eval('#changes-job', (p) => p.textContent)) === 'The job before differs in: time step 0.01 s → time step 0.02 s.', four);
  await page.click('#full-digits');
  const full = await changed();
  check('and to full digits, exactly the two answers\' ranges and their difference', full === `${was} → ${now} (${d > 0 ? '+' : ''}${d})`, `${full} / ${was} ${now}`);
  await page.click('#full-digits');
  await axeFinds(page, 'the job before beside the job now, faint');
  await typeInto(page, 'step', job.step);
  await settledOn(page, query(job));
  await page.click('#ghost');
  check('and goes with its switch', (await page.$$eval('#chart path.ghost', (g) => g.length)) === 0);

  await page.focus('#time');
  await page.keyboard.press('End');
  await page.keyboard.press('Home');
  const atStart = await page.$$eval('#chart .body', (b) => b.map((e) => e.dataset.file));
  const places = () => page.evaluate(() => ({
    readout: document.getElementById('readout').textContent,
    now: Object.fromEntries([...document.querySelectorAll('#bodies tbody tr')].map((r) => [r.dataset.file, [...r.children].slice(1).map((c) => c.textContent).join(' ')])),
  }));
  const saidAtStart = await places();
  check('at time 0 only the exact flights have a body: the Verlet runs start a step late',
    JSON.stringify(atStart) === JSON.stringify(['For method without resistance.txt', 'For method with resistance.txt']) &&
    /^time 0 s/.test(saidAtStart.readout) && saidAtStart.now['For method Verle 1.txt'] === 'not yet launched  ', `${atStart} / ${JSON.stringify(saidAtStart)}`);
  await page.keyboard.press('End');
  const landed = await places();
  check('the time slider scrubs to the landing, and beneath the chart a row a body gives its x, height and time flown, all four whole',
    (await page.$$eval('#chart .body', (b) => b.length)) === 4 && /^time 1\.4[0-9]* s/.test(landed.readout) && Object.keys(landed.now).length === 4 &&
    /^10[.0-9]* 0 1\.414$/.test(landed.now['For method without resistance.txt']) && /^[.0-9]+ 0 1\.182$/.test(landed.now['For method Verle 1.txt']) &&
    (await page.$$eval('#bodies td, #bodies th', (cs) => cs.every((c) => c.scrollWidth <= c.clientWidth + 1))), JSON.stringify(landed));
  const resting = await page.evaluate(() => {
    const ground = document.querySelector('#chart .ground');
    const y = Number(ground.getAttribute('y1'));
    return [...document.querySelectorAll('#chart .body')].map((b) => Number(b.getAttribute('cy')) - y);
  });
  check('at the end each body rests on the ground at its landing, not below it', resting.length === 4 && resting.every((d) => Math.abs(d) < 0.5), JSON.stringify(resting));
  await page.keyboard.press('Home');
  await page.click('#play');
  await page.waitForFunction(() => document.getElementById('play').getAttribute('aria-pressed') === 'true');
  await page.waitForFunction(() => Number(document.getElementById('time').value) > 0.3, { timeout: 10000 });
  await page.waitForFunction(() => document.getElementById('play').getAttribute('aria-pressed') === 'false', { timeout: 20000 });
  const end = await page.$eval('#time', (t) => [Number(t.value), Number(t.max)]);
  check('play moves the bodies to the landing and stops there', Math.abs(end[0] - end[1]) < 1e-9 && end[1] > 1.4, JSON.stringify(end));
}

// What pressing `button` saves as `name` in the downloads.
async function savedBy(page, button, name) {
  const file = join(downloads, name);
  await page.click(button);
  for (let k = 0; k < 100 && !existsSync(file); ++k) await new Promise((r) => setTimeout(r, 100));
  return existsSync(file) ? readFileSync(file) : Buffer.alloc(0);
}

// The chart saved as SVG and PNG; the page printed on one sheet.
async function exportAndPrint(page) {
  const saved = (button, name) => savedBy(page, button, name);
  const svg = (await saved('#chart-svg', 'trajectories.svg')).toString();
  check('the chart is saved as SVG, its curves and axes in it', svg.startsWith('<svg') && (svg.match(/class="curve"/g) || []).length === 4 && svg.includes('x (m)'), svg.slice(0, 80));
  const entries = svg.match(/<g class="legend-entry">.*?<\/g>/g) || [];
  check('the saved chart stands alone: its title, the job and a legend entry a curve with its swatch', svg.includes('>Flight of a body launched from the ground<') &&
    svg.includes('>time step 0.01 s, angle 45°') && entries.length === 4 && entries.every((e) => e.includes('<line') && /<text[^>]*>[^<]+<\/text>/.test(e)), `${entries.length} entries`);
  const png = await saved('#chart-png', 'trajectories.png');
  check('the chart is saved as PNG', png.length > 5000 && png.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])), String(png.length));
  await page.emulateMediaType('print');
  const printed = await page.evaluate(() => ({
    hidden: ['#job', '.tabs', '.tools', '#downloads'].filter((q) => getComputedStyle(document.querySelector(q)).display !== 'none'),
    job: getComputedStyle(document.getElementById('job-line')).display !== 'none' ? document.getElementById('job-line').textContent : '',
  }));
  check('printed, the controls are hidden and the job is said in words', printed.hidden.length === 0 && printed.job.startsWith('time step 0.01 s, angle 45°'), JSON.stringify(printed));
  const pdf = Buffer.from(await page.pdf({ preferCSSPageSize: true }));
  const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
  check('the job, the chart, the legend and the figures print on one page', pages === 1, `${pages} pages`);
  await page.emulateMediaType(null);
}

// The page served by the test, to see what it does while it waits, and
// with an answer refused once as a busy server refuses it.
async function feedback() {
  const page = await browser.newPage();
  await page.setRequestInterception(true);
  let hold = true, held = null, busy = 0, asked = 0;
  page.on('request', (r) => {
    if (!r.url().includes('/api/flights')) { r.continue(); return; }
    ++asked;
    if (hold && held === null) { held = r; return; }
    if (busy > 0) { --busy; r.respond({ status: 503, contentType: 'application/json', headers: { 'Retry-After': '1' }, body: '{"error":"the server is busy"}' }); return; }
    r.continue();
  });
  await page.goto(base + '/?' + query(job));
  await page.waitForFunction(() => document.getElementById('server-message').textContent !== '');
  check('while the flights are computed the page says so', (await page.$eval('#server-message', (m) => m.textContent)) === 'computing the four flights…' &&
    (await page.$eval('body', (b) => b.dataset.busy)) === '1');
  hold = false;
  held.continue();
  await settledOn(page, query(job));
  busy = 1;
  asked = 0;
  // Everything the live region says meanwhile.
  await page.evaluate(() => {
    window.said = [];
    const region = document.getElementById('server-message');
    new MutationObserver(() => window.said.push(region.textContent)).observe(region, { childList: true, characterData: true, subtree: true });
  });
  await typeInto(page, 'angle', '50');
  await settledOn(page, query({ ...job, angle: '50' }));
  const said = await page.evaluate(() => window.said);
  check('a 503 is asked once more at once, and the page draws the answer without a word of it',
    asked === 2 && said.every((t) => !t.includes('busy')) && (await page.$eval('#server-message', (m) => m.textContent)) === '', `${asked}: ${JSON.stringify(said)}`);
  await page.close();
}

// The study's chart read as a student reads it.
async function studyDrawn(page) {
  const legend = await page.$$eval('#study-legend .item', (items) => items.map((i) => i.textContent));
  check('the orders are given to three digits', legend.length === 10 && legend.every((t) => /: order [0-9.]+$/.test(t) && t.split('order ')[1].replace('.', '').replace(/^0+/, '').length === 3), JSON.stringify(legend));
  const heads = await page.$$eval('#study-table thead th', (ths) => ths.map((t) => t.textContent));
  const methods = await page.$$eval('#study-table tbody tr td:nth-child(2)', (tds) => tds.map((t) => t.textContent));
  check("the rows are in trajectory-study's narrow columns", JSON.stringify(heads) === JSON.stringify(['step, s', 'method', 'points', 'max dev, m', 'order', 'range err, m', 'time err, s', 'note']) &&
    methods.length > 0, JSON.stringify(heads));
  // One name a method, wherever it is met: the legend's, the rows', the
  // flights' own for the program's two, and never a study name.
  const names = await page.evaluate(() => ({
    legend: [...document.querySelectorAll('#study-legend .item')].map((i) => i.textContent.split(': order')[0]),
    flights: [...document.querySelectorAll('#legend .item[data-file]')].map((i) => i.textContent),
  }));
  const rowNames = [...new Set(methods)];
  check('each method has one name, the same in the legend and the rows, and the program\'s Verlets that of the flights',
    JSON.stringify(rowNames) === JSON.stringify(names.legend) && names.flights.includes(names.legend[0]) && names.flights.includes(names.legend[5]) &&
    rowNames.every((n) => !/^[a-z0-9-]+$/.test(n)), JSON.stringify([rowNames, names]));
  await page.click('#study-rows');
  await page.click('#wide');
  check('and every column on request', (await page.$$eval('#study-table thead th', (ths) => ths.length)) === 11);
  await page.click('#wide');
  await page.click('#study-rows');

  const summed = '#study-legend .item[data-method="verlet-quadratic-summed"]';
  await page.click(summed);
  check('a legend entry hides its integrator', (await page.$$eval('#study-chart path.curve[data-method="verlet-quadratic-summed"]', (c) => c.length)) === 0 &&
    (await page.$eval(summed, (i) => i.getAttribute('aria-pressed'))) === 'false');
  await page.click(summed);
  check('and shows it again', (await page.$$eval('#study-chart path.curve[data-method="verlet-quadratic-summed"]', (c) => c.length)) === 1);

  const drawn = await page.$$eval('#study-chart .panel', (panels) => panels.map((panel) => {
    const centre = (e) => { const b = e.getBBox(); return [Math.round(b.x + b.width / 2), Math.round(b.y + b.height / 2)]; };
    const markers = [...panel.querySelectorAll('.marker')].map((m) => ({ method: m.dataset.method, at: centre(m) }));
    const right = Math.max(...markers.map((m) => m.at[0]));
    const guides = [...panel.querySelectorAll('.guide')].map((g) => {
      const [x0, y0, x1, y1] = g.getAttribute('d').match(/-?[0-9.]+/g).map(Number);
      return y0 + (y1 - y0) * (right - x0) / (x1 - x0);
    });
    const lowest = Math.min(...markers.filter((m) => Math.abs(m.at[0] - right) < 30).map((m) => m.at[1]));
    const places = markers.map((m) => m.at.join(' '));
    return { law: panel.dataset.law, apart: new Set(places).size === places.length, above: guides.every((y) => y < lowest - 5) };
  }));
  check('no two markers of a panel fall on one place (coinciding curves are set apart)', drawn.every((d) => d.apart), JSON.stringify(drawn));
  check('the slope guides lie above the curves', drawn.every((d) => d.above), JSON.stringify(drawn));

  // An assignment's question: the largest step at which the quadratic
  // law's Verlet keeps its range within 1 cm, on steps the student lists.
  await page.select('#study-figure', 'range_error');
  const yTitle = await page.$eval('#study-chart', (c) => [...c.querySelectorAll(':scope > text')].map((t) => t.textContent).join());
  check('the study draws the chosen figure, its size on the log axis', yTitle === 'range error (m), its size' &&
    (await page.$$eval('#study-chart path.curve', (c) => c.length)) === 10, yTitle);
  await page.type('#study-steps', '0.002,0.001,0.0005,0.0002');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => (document.body.dataset.studied || '').includes('steps=0.002%2C0.001%2C0.0005%2C0.0002') && document.body.dataset.busy === '0', { timeout: 30000 });
  check('the steps listed are studied, and the link holds them', (await page.$$eval('#study-table tbody tr', (rows) => rows.length)) === 40 &&
    new URL(page.url()).searchParams.get('steps') === '0.002,0.001,0.0005,0.0002', page.url());
  await page.type('#tolerance', '0.01');
  const said = await page.$eval('#tolerance-words li[data-method="verlet-quadratic"]', (li) => li.textContent);
  // The answer itself, from trajectory-study's own rows for the steps
  // typed: the largest listed step whose range error is at most 1 cm.
  const csv = spawnSync(studyBinary, ['--csv', '--steps', '0.002,0.001,0.0005,0.0002', '45', '1', '0.1', '10'], { encoding: 'utf8' }).stdout.trim().split('\n');
  const column = csv[0].split(',');
  const rows = csv.slice(1).map((line) => Object.fromEntries(line.split(',').map((v, k) => [column[k], v])));
  const largest = Math.max(...rows.filter((r) => r.method === 'verlet-quadratic' && Math.abs(Number(r.range_error)) <= 0.01).map((r) => Number(r.step)));
  check('a tolerance is drawn in both panels, and the largest step within it said for each integrator',
    (await page.$$eval('#study-chart path.tolerance', (l) => l.length)) === 2 &&
    said.startsWith(`Verlet, quadratic resistance: its range error is within 0.01 m up to the step ${largest} s of the list; its fitted line crosses the tolerance at the step `), `${said} (largest ${largest})`);
  const wordsPlace = await page.evaluate(() => {
    const words = document.getElementById('tolerance-words');
    return { whole: words.scrollHeight <= words.clientHeight + 1 && words.scrollWidth <= words.clientWidth + 1,
      above: words.getBoundingClientRect().bottom <= document.getElementById('study-chart').getBoundingClientRect().top + 1,
      lines: words.querySelectorAll('li').length, shown: document.querySelectorAll('#study-legend .item[aria-pressed="true"]').length };
  });
  check('the tolerance\'s words are shown whole, a line a method, above the chart', wordsPlace.whole && wordsPlace.above && wordsPlace.lines === wordsPlace.shown && wordsPlace.shown > 0,
    JSON.stringify(wordsPlace));
  check('and the link holds the figure and the tolerance', new URL(page.url()).searchParams.get('figure') === 'range_error' &&
    new URL(page.url()).searchParams.get('tolerance') === '0.01', page.url());
  await page.click('#tolerance', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.click('#study-steps', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Enter');
  await page.select('#study-figure', 'max_deviation');
  await page.waitForFunction(() => document.body.dataset.busy === '0' && !(document.body.dataset.studied || '').includes('steps='), { timeout: 30000 });

  await page.select('#along-step', '0.01');
  await page.waitForFunction(() => (document.body.dataset.studied || '').endsWith('&along=0.01') && document.body.dataset.busy === '0', { timeout: 30000 });
  const along = await page.$eval('#along-chart', (c) => [c.hidden, c.querySelectorAll('path.curve').length, c.textContent.includes('t (s)')]);
  check('the error along the flight is drawn for the chosen step', JSON.stringify(along) === JSON.stringify([false, 10, true]), JSON.stringify(along));

  // The classic integrators join, each with its formal order, and every
  // curve of a panel keeps a dash and a marker of its own, so that no two
  // rest on colour alone (as under deuteranopia, protanopia, tritanopia).
  // As many as the server's table holds: the five variants of each law and every other row.
  const offered = await page.evaluate(async () => (await (await fetch('/api/integrators')).json()).integrators.length);
  await page.click('#classic');
  await page.waitForFunction((n) => document.querySelectorAll('#study-legend .item').length === n && document.body.dataset.busy === '0', { timeout: 60000 }, offered);
  const orders = await page.$$eval('#study-legend .item', (items) => Object.fromEntries(items.map((i) => [i.dataset.method, Number(i.textContent.split('order ')[1])])));
  const formal = { euler: 1, 'symplectic-euler': 1, 'velocity-verlet': 2, rk4: 4, dopri5: 5 };
  const off = Object.entries(formal).flatMap(([name, order]) => ['quadratic', 'linear'].filter((law) => !(Math.abs(orders[`${name}-${law}`] - order) < 0.2)).map((law) => `${name}-${law} ${orders[`${name}-${law}`]}`));
  check('the classic integrators join the study with their formal orders', off.length === 0, off.join(', '));
  await axeFinds(page, 'the study with every curve');
  const looks = await page.$$eval('#study-chart .panel', (panels) => panels.map((panel) => {
    const curves = [...panel.querySelectorAll('path.curve')].map((c) => c.dataset.method);
    const dash = (m) => panel.querySelector(`path.curve[data-method="${m}"]`).getAttribute('stroke-dasharray');
    const kind = (m) => (panel.querySelector(`.marker[data-method="${m}"]`) || { dataset: {} }).dataset.kind;
    return { curves: curves.length, dashes: new Set(curves.map(dash)).size, kinds: new Set(curves.map(kind)).size };
  }));
  const work = await page.$eval('#work-chart', (c) => [c.querySelectorAll('path.curve').length, c.textContent.includes('accelerations evaluated')]);
  check('work against precision is drawn beside the convergence, a curve a method', JSON.stringify(work) === JSON.stringify([offered, true]), JSON.stringify(work));
  check('in each panel every curve has a dash and a marker of its own', looks.every((l) => l.curves === offered / 2 && l.dashes === l.curves && l.kinds === l.curves), JSON.stringify(looks));
  await page.emulateMediaType('print');
  const studyPdf = Buffer.from(await page.pdf({ preferCSSPageSize: true }));
  await page.emulateMediaType(null);
  const studyPages = (studyPdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
  check("printed, the study's charts and their legend take one sheet", studyPages === 1, `${studyPages} pages`);
  const workSvg = (await savedBy(page, '#work-chart-svg', 'work.svg')).toString();
  const workEntries = (workSvg.match(/<g class="legend-entry">/g) || []).length;
  check('the work chart is saved on its own, with its title, the launch, the steps and every integrator in its legend', workSvg.includes('>Work against precision<') &&
    workSvg.includes('angle 45°') && workSvg.includes('steps ') && !workSvg.includes('time step') && workSvg.includes('accelerations evaluated') && workEntries === offered, `${workEntries} of ${offered}`);
}

// Nothing moves after the first paint: the layout shift of each view at a
// laptop's, a large screen's and a phone's size, opened fresh, stays under
// 0.05 (the sliders, the lists filled later, the messages, the answers).
async function layoutStaysPut() {
  const shifts = [];
  for (const [width, height, mobile] of [[1366, 768, false], [1920, 1080, false], [390, 844, true]]) {
    for (const tab of ['', '&view=study']) {
      const fresh = await browser.newPage();
      await fresh.evaluateOnNewDocument(() => {
        window.layoutShift = 0;
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) if (!e.hadRecentInput) window.layoutShift += e.value;
        }).observe({ type: 'layout-shift', buffered: true });
      });
      await fresh.setViewport({ width, height, isMobile: mobile, hasTouch: mobile });
      await fresh.goto(base + '/?' + query(job) + tab);
      await fresh.waitForFunction(() => document.body.dataset.busy === '0' && document.body.dataset.drawn, { timeout: 60000 });
      await fresh.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      shifts.push([`${width}${tab || ' flights'}`, await fresh.evaluate(() => window.layoutShift)]);
      await fresh.close();
    }
  }
  check('nothing moves after the first paint: layout shift under 0.05 on each view at each size', shifts.every(([, v]) => v < 0.05), JSON.stringify(shifts));
}

// The address holds the view: opened again, it shows the same picture.
async function linkReopened(page) {
  await page.click('#show-flights');
  await page.click('.legend .item[data-file="For method Verle 1.txt"]');
  await page.click('#ghost');
  const area = await (await page.$('#chart')).boundingBox();
  await page.mouse.move(area.x + area.width * 0.6, area.y + area.height * 0.6);
  await zoomByWheel(page, -300);
  // An integrator of the study's table beside the four flights: walking
  // its list with the arrow keys adds nothing, its button does.
  await page.focus('#add-integrator');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.waitForFunction(() => document.body.dataset.busy === '0', { timeout: 30000 });
  check('walking the list of integrators with the arrow keys adds none',
    (await page.$$eval('#legend .item.added', (items) => items.length)) === 0 && !new URL(page.url()).searchParams.has('add'), page.url());
  await page.select('#add-integrator', 'rk4-quadratic');
  await page.click('#add-integrator-button');
  await page.waitForSelector('#chart path.added[data-method="rk4-quadratic"]', { timeout: 30000 });
  const added = await page.$eval('#legend .figures[data-method="rk4-quadratic"]', (f) => f.textContent);
  const addedRow = await page.$eval('#figures tr.added[data-method="rk4-quadratic"]', (r) => [...r.children].map((c) => c.textContent));
  check('and it has its row in the figures table, its range that of the legend',
    addedRow[0] === "classical Runge-Kutta 4, quadratic resistance (added, at the job's step)" && added.startsWith(`range ${Number(Number(addedRow[3]).toPrecision(4))} m`), JSON.stringify(addedRow));
  check('an integrator of the table is added to the four flights, with its figures', /^range [0-9.]+ m · apex [0-9.]+ m · flight [0-9.]+ s$/.test(added) &&
    (await page.$$eval('#chart .apex[data-method="rk4-quadratic"], #chart .landing[data-method="rk4-quadratic"]', (m) => m.length)) === 2, added);
  await page.click('#show-study');
  await page.waitForFunction(() => document.body.dataset.busy === '0', { timeout: 30000 });
  const picture = (p) => p.evaluate(() => ({
    zoom: document.getElementById('chart').dataset.view,
    hidden: [...document.querySelectorAll('#legend .item[aria-pressed="false"]')].map((i) => i.dataset.file),
    ghost: document.getElementById('ghost').checked,
    tab: document.getElementById('show-study').getAttribute('aria-selected'),
    variants: document.getElementById('variants').checked,
    classic: document.getElementById('classic').checked,
    along: document.getElementById('along-step').value,
    rows: document.querySelectorAll('#study-table tbody tr').length,
    alongCurves: document.querySelectorAll('#along-chart path.curve').length,
    added: [...document.querySelectorAll('#chart path.added')].map((c) => c.dataset.method),
  }));
  const want = await picture(page);
  await browser.defaultBrowserContext().overridePermissions(base, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await page.click('#copy-link');
  await page.waitForFunction(() => document.getElementById('server-message').textContent.startsWith('copied'), { timeout: 5000 }).catch(() => {});
  const copied = await page.evaluate(async () => [await navigator.clipboard.readText(), location.href, document.getElementById('server-message').textContent]);
  check('"copy the link" puts the view\'s link on the clipboard and says "copied" in the live region', copied[0] === copied[1] && copied[2].startsWith('copied'), JSON.stringify(copied));
  const again = await browser.newPage();
  await again.setViewport({ width: 1200, height: 1100 });
  await again.goto(page.url());
  await again.waitForFunction(() => document.body.dataset.busy === '0' && document.body.dataset.drawn && document.body.dataset.studied, { timeout: 30000 });
  const got = await picture(again);
  check('a link reopens the same view: tab, variants, hidden method, zoom, ghost, along step and added integrator',
    JSON.stringify(got) === JSON.stringify(want) && want.hidden.length === 1 && want.ghost && want.tab === 'true' && want.along === '0.01' &&
    JSON.stringify(want.added) === '["rk4-quadratic"]', `${JSON.stringify(want)} -> ${JSON.stringify(got)}`);
  // Pixel for pixel: the study's charts as they are, then the flights'
  // chart (the faint job before is the first page's own history, so it is
  // switched off on both).
  // (A page is drawn for a screenshot only in front.)
  const shots = async (p, ids) => {
    await p.bringToFront();
    const taken = [];
    for (const id of ids) {
      const clip = await p.$eval(`#${id}`, (e) => { const r = e.getBoundingClientRect(); return { x: r.left + scrollX, y: r.top + scrollY, width: r.width, height: r.height }; });
      taken.push(clip.width > 0 ? await p.screenshot({ encoding: 'base64', clip }) : 'nothing shown');
    }
    return taken;
  };
  const studyIds = ['study-chart', 'work-chart', 'along-chart'];
  const [studyWas, studyNow] = [await shots(page, studyIds), await shots(again, studyIds)];
  check("the reopened study's three charts are the same pixel for pixel", studyIds.every((id, k) => studyWas[k] === studyNow[k]),
    studyIds.filter((id, k) => studyWas[k] !== studyNow[k]).join(', '));
  for (const p of [page, again]) {
    await p.bringToFront();
    await p.click('#show-flights');
    await p.click('#ghost');
    await p.mouse.move(0, 0);
    await p.evaluate(() => document.activeElement.blur());
    await p.waitForFunction(() => document.body.dataset.busy === '0', { timeout: 30000 });
  }
  const [flightsWas, flightsNow] = [await shots(page, ['chart']), await shots(again, ['chart'])];
  check("and the reopened flights' chart the same pixel for pixel", flightsWas[0] === flightsNow[0]);
  await page.bringToFront();
  await page.click('#ghost');
  await page.click('#show-study');
  await page.waitForFunction(() => document.body.dataset.busy === '0', { timeout: 30000 });
  await again.close();
  await page.click('#show-flights');
  await page.click('#legend .item.added[data-method="rk4-quadratic"]');
  check('and removed from the legend', (await page.$$eval('#chart path.added', (c) => c.length)) === 0 && !page.url().includes('add='), page.url());
  check('its button gone, the focus is on the list of integrators', (await page.evaluate(() => document.activeElement.id)) === 'add-integrator',
    await page.evaluate(() => document.activeElement.outerHTML.slice(0, 60)));
  await page.click('.legend .item[data-file="For method Verle 1.txt"]');
  await page.click('#ghost');
  await page.click('#reset-zoom');
}

// The server stopped mid-use, and started again: the page says so, then
// recovers by itself.
async function serverGone(page) {
  globalThis.refusalsExpected = true;
  await stopServer();
  // A job not asked before: the browser keeps the answers it had.
  await typeInto(page, 'angle', '47.5');
  const said = await page.waitForFunction(() => document.getElementById('server-message').textContent.startsWith('the explorer is not answering'), { timeout: 15000 })
    .then(() => '', async () => `it says ${JSON.stringify(await page.$eval('#server-message', (m) => m.textContent))}, ${await page.$eval('#angle', (a) => a.value)}`);
  check('a stopped server is said in the live region', said === '', said);
  server = startServer(port);
  await server.said;
  await settledOn(page, query({ ...job, angle: '47.5' }), 20000);
  check('the page recovers by itself when the server answers again', (await page.$eval('#server-message', (m) => m.textContent)) === '');
  await typeInto(page, 'angle', job.angle);
  await settledOn(page, query(job));
  globalThis.refusalsExpected = false;
}

try {
  await run();
} catch (error) {
  check('the page test ran to its end', false, `${error.stack} [page errors: ${(globalThis.pageErrors || []).join('; ')}]`);
} finally {
  await browser.close();
  server.child.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
