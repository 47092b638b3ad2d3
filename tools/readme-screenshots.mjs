// The README's pictures of the explorer, taken again from the page as it
// is: the study answering a tolerance question, and the flights on a
// phone, playing.
//
//   node tools/readme-screenshots.mjs EXPLORER [OUTPUT-DIRECTORY]
//
// It uses the browser tests' puppeteer-core (npm ci in tests/browser) and
// Debian's Chromium (CHROMIUM to use another); the pictures go to
// docs unless a directory is given.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

const here = new URL('.', import.meta.url).pathname;
const puppeteer = (await import(createRequire(resolve(here, '../tests/browser/package.json')).resolve('puppeteer-core'))).default;
const [explorer, out = resolve(here, '../docs')] = process.argv.slice(2);
if (!explorer) {
  console.error('usage: node tools/readme-screenshots.mjs EXPLORER [OUTPUT-DIRECTORY]');
  process.exit(2);
}

const server = spawn(resolve(explorer), ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const port = await new Promise((done, fail) => {
  let text = '';
  server.stdout.on('data', (chunk) => {
    text += chunk;
    const m = text.match(/Open http:\/\/127\.0\.0\.1:(\d+)\/ in a browser/);
    if (m) done(Number(m[1]));
  });
  server.on('exit', () => fail(new Error('the explorer ended before it said its address')));
});
const base = `http://127.0.0.1:${port}`;
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-dev-shm-usage', '--disable-gpu'] });
const settled = (page) => page.waitForFunction(() => document.body.dataset.busy === '0' && document.body.dataset.drawn, { timeout: 60000 });
try {
  // "The largest step at which the quadratic law's Verlet keeps its range
  // within 1 cm": the range error against the steps listed, 1 cm drawn.
  const study = await browser.newPage();
  await study.setViewport({ width: 1366, height: 900 });
  await study.goto(`${base}/?step=0.01&angle=45&weight=1&resistance=0.1&speed=10&view=study&figure=range_error&steps=0.02,0.01,0.005,0.002,0.001,0.0005,0.0002&tolerance=0.01`);
  await settled(study);
  await study.waitForFunction(() => document.querySelectorAll('#tolerance-words li').length > 0, { timeout: 60000 });
  await study.screenshot({ path: resolve(out, 'explorer-study-tolerance.png') });
  // A phone, the bodies halfway along their flights.
  const phone = await browser.newPage();
  await phone.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  await phone.goto(`${base}/?step=0.01&angle=45&weight=1&resistance=0.1&speed=10`);
  await settled(phone);
  await phone.$eval('#time', (t) => { t.value = String(Number(t.max) / 2); t.dispatchEvent(new Event('input')); });
  await phone.screenshot({ path: resolve(out, 'explorer-phone.png') });
  console.log(`written: ${resolve(out, 'explorer-study-tolerance.png')}, ${resolve(out, 'explorer-phone.png')}`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
}
