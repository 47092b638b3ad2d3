// trajectory-compare's figures for the four flights, cell for cell as it
// writes them, with each flight's time; and the program's four files to
// download.

import { figureText } from './svg.js';
import { view, jobQuery } from './view.js';

export function drawFigures() {
  const body = document.querySelector('#figures tbody');
  body.replaceChildren();
  for (const m of view.flights.methods) {
    const row = document.createElement('tr');
    row.dataset.file = m.file;
    const cells = [m.label, m.report.points, m.report.steps, m.report.range, m.report.apex,
      m.report.deviation === undefined ? '' : m.report.deviation,
      m.report.range_diff === undefined ? '' : m.report.range_diff, figureText(m.flight_time)];
    cells.forEach((c, i) => {
      const cell = document.createElement(i === 0 ? 'th' : 'td');
      if (i === 0) { cell.scope = 'row'; cell.className = 'text'; }
      cell.textContent = c;
      row.appendChild(cell);
    });
    body.appendChild(row);
  }
  const downloads = document.getElementById('downloads');
  downloads.replaceChildren('The program\'s files: ');
  const q = jobQuery(view.flightsJob);
  for (const m of view.flights.methods) {
    const a = document.createElement('a');
    a.href = '/files/' + encodeURIComponent(m.file) + '?' + q;
    a.textContent = m.file;
    a.setAttribute('download', m.file);
    downloads.appendChild(a);
  }
}

// The job drawn, in words: for the printed page, where the fields are not.
export function jobInWords(job) {
  return `time step ${job.step} s, angle ${job.angle}°, weight ${job.weight} kg, resistance ${job.resistance} ` +
    `(kg/s linear, kg/m quadratic), speed ${job.speed} m/s; gravity 10 m/s²`;
}
