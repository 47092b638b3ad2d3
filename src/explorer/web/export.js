// A chart saved for a class: as SVG (the drawing itself, with its style)
// or as PNG (drawn at twice its size).

import { SVG } from './svg.js';

const chartStyle = 'text{font:12px sans-serif;fill:#333}.title{font-size:14px}.grid{stroke:#e4e4e4}.axis{stroke:#333}' +
  '.ground{stroke:#000;stroke-width:1.5}.curve{fill:none;stroke-width:2.2}.ghost{opacity:.3}.zoom-box,#pointer-area{display:none}';

function standalone(svg) {
  const copy = svg.cloneNode(true);
  copy.setAttribute('xmlns', SVG);
  const [, , width, height] = svg.getAttribute('viewBox').split(' ').map(Number);
  copy.setAttribute('width', String(width));
  copy.setAttribute('height', String(height));
  const style = document.createElementNS(SVG, 'style');
  style.textContent = chartStyle;
  copy.insertBefore(style, copy.firstChild);
  const background = document.createElementNS(SVG, 'rect');
  Object.entries({ width: '100%', height: '100%', fill: '#fff' }).forEach(([k, v]) => background.setAttribute(k, v));
  copy.insertBefore(background, style.nextSibling);
  return { text: new XMLSerializer().serializeToString(copy), width, height };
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

export function saveSvg(svg, name) {
  save(new Blob([standalone(svg).text], { type: 'image/svg+xml' }), name);
}

export async function savePng(svg, name) {
  const { text, width, height } = standalone(svg);
  const image = new Image();
  image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(text);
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

// Buttons that save the chart `svgId` as NAME.svg and NAME.png.
export function addExport(container, svgId, name, say) {
  for (const [kind, saver] of [['SVG', saveSvg], ['PNG', savePng]]) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'export';
    button.id = `${svgId}-${kind.toLowerCase()}`;
    button.textContent = `the chart as ${kind}`;
    button.addEventListener('click', async () => {
      try {
        await saver(document.getElementById(svgId), `${name}.${kind.toLowerCase()}`);
      } catch (error) {
        say(`the chart could not be saved as ${kind}: ${error.message}`);
      }
    });
    container.appendChild(button);
  }
}
