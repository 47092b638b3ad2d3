// A chart saved for a class: as SVG (the drawing itself, with its style)
// or as PNG (drawn at twice its size).

import { SVG, element } from './svg.js';

const chartStyle = 'text{font:12px sans-serif;fill:#333}.title{font-size:15px;font-weight:bold}.grid{stroke:#e4e4e4}.axis{stroke:#333}' +
  '.ground{stroke:#000;stroke-width:1.5}.curve{fill:none;stroke-width:2.2}.ghost{opacity:.3}.zoom-box{display:none}';

// The curves the legend `legendId` shows: each one's swatch and words.
function legendEntries(legendId) {
  if (!legendId) return [];
  return [...document.querySelectorAll(`#${legendId} .item`)]
    .filter((item) => !item.classList.contains('hidden') && item.querySelector('svg'))
    .map((item) => ({ swatch: item.querySelector('svg'), words: item.textContent.replace(/\s*✕$/, '') }));
}

function text(parent, x, y, words, className) {
  element('text', className ? { x, y, class: className } : { x, y }, parent).textContent = words;
}

// The chart as a drawing that stands alone in a report: its title and the
// job above it, the chart, then its legend (each curve's swatch, dash and
// marker, and its name), two entries a row.
function standalone(svg, caption = {}) {
  const copy = svg.cloneNode(true);
  copy.removeAttribute('hidden');
  copy.setAttribute('xmlns', SVG);
  const [, , width, height] = svg.getAttribute('viewBox').split(' ').map(Number);
  const lines = [caption.title ? caption.title() : '', caption.job ? caption.job() : ''].filter((line) => line);
  const entries = legendEntries(caption.legend);
  const row = 18;
  const top = lines.length ? lines.length * row + 8 : 0;
  const bottom = entries.length ? Math.ceil(entries.length / 2) * row + 10 : 0;
  const chart = element('g', { transform: `translate(0 ${top})` });
  while (copy.firstChild) chart.appendChild(copy.firstChild);
  const whole = height + top + bottom;
  copy.setAttribute('viewBox', `0 0 ${width} ${whole}`);
  copy.setAttribute('width', String(width));
  copy.setAttribute('height', String(whole));
  const style = element('style');
  style.textContent = chartStyle;
  copy.append(style, element('rect', { width: '100%', height: '100%', fill: '#fff' }), chart);
  lines.forEach((line, k) => text(copy, 10, 16 + k * row, line, k === 0 && caption.title ? 'title' : 'job'));
  entries.forEach((entry, k) => {
    const x = 10 + (k % 2) * (width / 2);
    const y = top + height + 8 + Math.floor(k / 2) * row;
    const swatch = entry.swatch.cloneNode(true);
    swatch.setAttribute('x', String(x));
    swatch.setAttribute('y', String(y));
    swatch.removeAttribute('aria-hidden');
    const entryGroup = element('g', { class: 'legend-entry' }, copy);
    entryGroup.appendChild(swatch);
    text(entryGroup, x + 48, y + 10, entry.words);
  });
  return { text: new XMLSerializer().serializeToString(copy), width, height: whole };
}

function save(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

export function saveSvg(svg, name, caption) {
  save(new Blob([standalone(svg, caption).text], { type: 'image/svg+xml' }), name);
}

export async function savePng(svg, name, caption) {
  const { text: drawing, width, height } = standalone(svg, caption);
  const image = new Image();
  image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(drawing);
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = width * 2;
  canvas.height = height * 2;
  const context = canvas.getContext('2d');
  context.scale(2, 2);
  context.drawImage(image, 0, 0, width, height);
  const blob = await new Promise((resolve) => { canvas.toBlob(resolve, 'image/png'); });
  if (blob) save(blob, name);
}

// Buttons that save the chart `svgId` as NAME.svg and NAME.png, with the
// caption's title and job (functions giving the words) and the curves of
// its legend (an element's id); `what` names the chart on the buttons.
export function addExport(container, svgId, name, say, caption = {}, what = 'the chart') {
  for (const [kind, saver] of [['SVG', saveSvg], ['PNG', savePng]]) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'export';
    button.id = `${svgId}-${kind.toLowerCase()}`;
    button.textContent = `${what} as ${kind}`;
    button.addEventListener('click', async () => {
      const svg = document.getElementById(svgId);
      if (svg.hasAttribute('hidden')) {
        say(`${what} is not drawn now: there is nothing to save`);
        return;
      }
      try {
        await saver(svg, `${name}.${kind.toLowerCase()}`, caption);
      } catch (error) {
        say(`${what} could not be saved as ${kind}: ${error.message}`);
      }
    });
    container.appendChild(button);
  }
}
