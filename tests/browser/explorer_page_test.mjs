// The explorer's page in a real browser (headless Chromium), used as a
// person would: typing the five numbers, looking at the curves, hiding one,
// zooming and resetting, reading the figures, downloading a file, typing a
// decimal comma, and the study's view. The figures are held against
// trajectory-compare's report and the download against the program's file.
//
//   node explorer_page_test.mjs EXPLORER TRAJECTORY COMPARE SCREENSHOT.png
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
const [explorerBinary, trajectoryBinary, compareBinary, screenshotPath] = process.argv.slice(2).map((p) => resolve(p));
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const job = { step: '0.01', angle: '45', weight: '1', resistance: '0.1', speed: '10' };
const fields = ['step', 'angle', 'weight', 'resistance', 'speed'];
let passes = 0;
let failures = 0;

function check(name, ok, detail = '') {
  if (ok) { passes += 1; console.log(`ok: ${name}`); } else { failures += 1; console.log(`FAILED: ${name}${detail ? ': ' + detail : ''}`); }
}

function query(j) { return fields.map((f) => `${f}=${encodeURIComponent(j[f])}`).join('&'); }

// The program's files and trajectory-compare's report for the job.
const work = mkdtempSync(join(tmpdir(), 'explorer-page-'));
const programDir = join(work, 'program');
const downloads = join(work, 'downloads');
spawnSync('mkdir', ['-p', programDir, downloads]);
spawnSync(trajectoryBinary, [], { cwd: programDir, input: fields.map((f) => job[f]).join(' ') + '\n' });
const report = spawnSync(compareBinary, ['--wide'], { cwd: programDir, encoding: 'utf8' }).stdout;

// The server on a free port.
const server = spawn(explorerBinary, ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const port = await new Promise((resolve, reject) => {
  let text = '';
  server.stdout.on('data', (chunk) => {
    text += chunk;
    const m = text.match(/Open http:\/\/127\.0\.0\.1:(\d+)\/ in a browser/);
    if (m) resolve(Number(m[1]));
  });
  server.on('exit', () => reject(new Error('the explorer ended before it said its address')));
});
const base = `http://127.0.0.1:${port}`;

let browser;
try {
  browser = await puppeteer.launch({
    executablePath: browserPath,
    headless: true,
    args: ['--no-sandbox', '--disable-dev-shm-usage', '--disable-gpu'],
  });
} catch (error) {
  console.log(`skipped: no browser can start (${browserPath}): ${error.message.split('\n')[0]}`);
  server.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
  process.exit(77);
}

async function run() {
  const page = await browser.newPage();
  await page.setViewport({ width: 1200, height: 1100 });
  const consoleErrors = [];
  globalThis.pageErrors = consoleErrors;
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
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
  await page.click('.legend .item[data-file="For method Verle 1.txt"]');
  check('and shown again', (await page.$$eval('#chart path.curve', (ps) => ps.length)) === 4);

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
  await page.mouse.wheel({ deltaY: -300 });
  check('the wheel zooms too', (await view()) !== whole);
  await page.click('#reset-zoom');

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
  check('the axes carry their units', axes.includes('x, m') && axes.includes('height, m'), JSON.stringify(axes.slice(-2)));

  // A zoom stays while a number changes, and the readout of the job before goes.
  await page.mouse.move(area.x + area.width * 0.5, area.y + area.height * 0.5);
  await page.mouse.wheel({ deltaY: -300 });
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

  // The page as assistive technology reads it: axe-core finds nothing.
  const axe = async (label) => {
    // Evaluated as the browser's tools evaluate, so that the page's own
    // policy (scripts from itself only) stays as it is.
    await page.evaluate(readFileSync(axePath, 'utf8'));
    const found = await page.evaluate(async () => {
      const result = await window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'best-practice'] } });
      return result.violations.map((v) => `${v.id} (${v.nodes.length}): ${v.nodes.slice(0, 2).map((n) => n.target.join(' ')).join(', ')}`);
    });
    check(`axe-core finds nothing on ${label}`, found.length === 0, found.join('; '));
  };
  await axe('the flights');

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

  // A download is the program's file, byte for byte.
  await page.click('#downloads a[download="For method Verle 2.txt"]');
  const downloaded = join(downloads, 'For method Verle 2.txt');
  for (let k = 0; k < 300 && !existsSync(downloaded); ++k) await new Promise((r) => setTimeout(r, 100));
  check('a downloaded file is the program\'s own', existsSync(downloaded) && readFileSync(downloaded).equals(readFileSync(join(programDir, 'For method Verle 2.txt'))),
    existsSync(downloaded) ? 'the bytes differ' : `nothing downloaded: ${readdirSync(downloads)}`);

  // The screenshot of the typical job, for the README.
  if (screenshotPath) {
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.mouse.move(0, 0);
    await page.screenshot({ path: screenshotPath, fullPage: false });
  }

  // A decimal comma: the message beside the field, nothing drawn anew.
  await page.click('#step', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#step', '0,1');
  await page.waitForFunction(() => document.getElementById('step-message').textContent !== '');
  const message = await page.$eval('#step-message', (m) => m.textContent);
  check('a decimal comma is said to be no number, with the full stop named', message === '"0,1" is not a number (the decimal point is a full stop: 0.1, not 0,1)', message);
  await new Promise((r) => setTimeout(r, 500));
  check('and nothing is drawn for it', (await page.$eval('body', (b) => b.dataset.drawn)) === query(job));
  await page.click('#step', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#step', job.step);

  // The study: its rows and chart, then the variants. The views are a tab
  // list: the chosen one says so.
  await page.click('#show-study');
  check('the chosen view is selected', (await page.$eval('#show-study', (t) => t.getAttribute('aria-selected'))) === 'true' &&
    (await page.$eval('#show-flights', (t) => t.getAttribute('aria-selected'))) === 'false');
  await page.waitForFunction(() => document.querySelectorAll('#study-table tbody tr').length > 0, { timeout: 30000 });
  const studyRows = await page.$$eval('#study-table tbody tr', (trs) => trs.length);
  check('the study shows its rows', studyRows === 20, String(studyRows));
  const legend = await page.$eval('#study-legend', (l) => l.textContent);
  check('the fitted orders are in the legend', /verlet-quadratic: order [0-9.]+/.test(legend) && /verlet-linear: order [0-9.]+/.test(legend), legend);
  check('the slope guides are drawn in each panel', (await page.$$eval('#study-chart .guide', (g) => g.length)) === 4);
  const panels = await page.$$eval('#study-chart .panel', (ps) => ps.map((p) => [p.dataset.law, [...p.querySelectorAll('path.curve')].map((c) => c.dataset.method)]));
  check('a panel a law, each with its own curves', JSON.stringify(panels) === JSON.stringify([['quadratic', ['verlet-quadratic']], ['linear', ['verlet-linear']]]), JSON.stringify(panels));
  await page.click('#variants');
  await page.waitForFunction(() => document.querySelectorAll('#study-table tbody tr').length === 100, { timeout: 60000 });
  const summed = await page.$eval('#study-legend', (l) => l.textContent);
  check('the variants come on with the switch, the summed form among them', /verlet-linear-summed: order/.test(summed), summed);
  const kinds = await page.$$eval('#study-chart .panel[data-law="quadratic"] .marker', (ms) => new Set(ms.map((m) => m.dataset.kind)).size);
  check('each variant of a law has a marker of its own', kinds === 5, String(kinds));
  const dashes = await page.$$eval('#study-chart path.curve', (ps) => ps.map((p) => `${p.dataset.method}=${p.getAttribute('stroke-dasharray')}`));
  const ofLaw = (law) => new Set(dashes.filter((d) => d.includes(law)).map((d) => d.split('=')[1])).size;
  check("each variant of a law has a dash of its own", ofLaw('quadratic') === 5 && ofLaw('linear') === 5, dashes.join(' '));
  await axe('the study');
  await page.focus('#show-study');
  await page.keyboard.press('ArrowLeft');
  check('the arrow keys move between the views', (await page.$eval('#flights-view', (v) => !v.hidden)) &&
    (await page.evaluate(() => document.activeElement.id)) === 'show-flights');

  // On a phone: nothing wider than the screen, the chart's numbers legible.
  const phone = await browser.newPage();
  await phone.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  await phone.goto(base + '/?' + query(job));
  await phone.waitForSelector('body[data-drawn]');
  const width = await phone.evaluate(() => document.documentElement.scrollWidth);
  check('on a phone the page is no wider than the screen', width <= 390, String(width));
  const numbers = await phone.$eval('#chart text', (t) => t.getBoundingClientRect().height);
  check("on a phone the chart's numbers are legible", numbers >= 8, `${numbers} px`);
  const phoneView = () => phone.$eval('#chart', (svg) => svg.dataset.view);
  const before = await phoneView();
  const spot = await (await phone.$('#chart')).boundingBox();
  await phone.touchscreen.touchStart(spot.x + spot.width * 0.3, spot.y + spot.height * 0.3);
  await phone.touchscreen.touchMove(spot.x + spot.width * 0.45, spot.y + spot.height * 0.5);
  await phone.touchscreen.touchMove(spot.x + spot.width * 0.6, spot.y + spot.height * 0.7);
  await phone.touchscreen.touchEnd();
  check('on a phone a finger dragged across the chart zooms', (await phoneView()) !== before, before);
  await phone.close();
  check('the page logs no error', consoleErrors.length === 0, consoleErrors.join('; '));
}

try {
  await run();
} catch (error) {
  check('the page test ran to its end', false, `${error.stack} [page errors: ${(globalThis.pageErrors || []).join('; ')}]`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
