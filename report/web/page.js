// Draws the report's charts from the data fctreport wrote into the page.
// Every chart is a Vega-Lite view; fctCharts keeps them by name, and
// document.body.dataset.ready says when all are drawn ("1") or one failed.
(function () {
    'use strict';
    var data = JSON.parse(document.getElementById('fct-data').textContent);
    window.fctCharts = {};
    var pending = [];

    function draw(id, spec) {
        var element = document.getElementById(id);
        if (!element)
            return;
        spec.$schema = 'https://vega.github.io/schema/vega-lite/v6.json';
        pending.push(vegaEmbed(element, spec, {actions: false, renderer: 'svg'})
            .then(function (result) { window.fctCharts[id] = result.view; }));
    }

    function yieldChart(rows, group, title) {
        return {
            title: title,
            data: {values: rows},
            mark: {type: 'bar', tooltip: true},
            encoding: {
                column: {field: 'stage', type: 'nominal', title: 'stage'},
                x: {field: group, type: 'ordinal', title: group},
                xOffset: {field: 'kind', type: 'nominal'},
                y: {field: 'yield', type: 'quantitative', title: 'yield %',
                    scale: {domain: [0, 100]}},
                color: {field: 'kind', type: 'nominal', title: 'yield'},
                tooltip: [{field: group}, {field: 'stage'}, {field: 'kind'},
                          {field: 'units', type: 'quantitative'},
                          {field: 'passed', type: 'quantitative'},
                          {field: 'yield', type: 'quantitative'}]
            }
        };
    }

    function paretoChart(rows, label, title) {
        return {
            title: title,
            width: 440,
            data: {values: rows},
            encoding: {x: {field: label, type: 'ordinal', sort: null, title: null,
                           axis: {labelAngle: -40}}},
            layer: [
                {mark: {type: 'bar', tooltip: true},
                 encoding: {y: {field: 'failures', type: 'quantitative', title: 'failures'}}},
                {mark: {type: 'line', point: true, color: '#d62728'},
                 encoding: {y: {field: 'cumulative', type: 'quantitative',
                                title: 'cumulative %', scale: {domain: [0, 100]}}}}
            ],
            resolve: {scale: {y: 'independent'}}
        };
    }

    function histogram(series) {
        var limits = [];
        if (series.low !== null)
            limits.push({limit: series.low, side: 'low'});
        if (series.high !== null)
            limits.push({limit: series.high, side: 'high'});
        var layers = [{
            data: {values: series.bins},
            mark: {type: 'bar', tooltip: true},
            encoding: {
                x: {field: 'x0', type: 'quantitative', bin: {binned: true},
                    title: series.name + (series.unit ? ' (' + series.unit + ')' : '')},
                x2: {field: 'x1'},
                y: {field: 'count', type: 'quantitative', title: 'count'}
            }
        }, {
            data: {values: [{cpk: series.cpk_text, n: series.n}]},
            mark: {type: 'text', align: 'left', x: 5, y: -8},
            encoding: {text: {field: 'cpk'}}
        }];
        if (limits.length)
            layers.push({
                data: {values: limits},
                mark: {type: 'rule', color: '#d62728', strokeWidth: 2},
                encoding: {x: {field: 'limit', type: 'quantitative'}}
            });
        return {title: series.step + ' ' + series.name, width: 260, height: 140, layer: layers};
    }

    function apdChart(fits) {
        var points = [], lines = [];
        fits.forEach(function (fit) {
            var label = fit.unit + ' ' + fit.run.slice(0, 8);
            var low = Infinity, high = -Infinity;
            fit.samples.forEach(function (s) {
                points.push({run: label, temperature: s.temperature, apd_code: s.apd_code});
                low = Math.min(low, s.temperature);
                high = Math.max(high, s.temperature);
            });
            if (fit.slope !== null && isFinite(low))
                [low, high].forEach(function (t) {
                    lines.push({run: label, temperature: t,
                                apd_code: fit.slope * t + fit.intercept});
                });
        });
        var axes = {
            x: {field: 'temperature', type: 'quantitative', title: 'temperature (degC)'},
            y: {field: 'apd_code', type: 'quantitative', title: 'APD code',
                scale: {zero: false}},
            // One colour a run; a legend of hundreds of runs says nothing,
            // the tooltip names the run.
            color: {field: 'run', type: 'nominal', legend: null},
            tooltip: [{field: 'run'}, {field: 'temperature', type: 'quantitative'},
                      {field: 'apd_code', type: 'quantitative'}]
        };
        return {
            title: 'APD calibration: samples and fitted line',
            width: 600,
            layer: [
                {data: {values: points}, mark: 'point', encoding: axes},
                {data: {values: lines}, mark: 'line', encoding: axes}
            ]
        };
    }

    draw('yield-day', yieldChart(data.yield_day, 'day', 'Yield per day'));
    draw('yield-station', yieldChart(data.yield_station, 'station', 'Yield per station'));
    draw('pareto-steps', paretoChart(data.pareto_steps, 'step', 'Failed steps'));
    draw('pareto-measurements',
         paretoChart(data.pareto_measurements, 'label', 'Failed measurements'));
    data.histograms.forEach(function (series, i) { draw('histogram-' + i, histogram(series)); });
    if (data.apd.length)
        draw('apd', apdChart(data.apd));

    Promise.all(pending).then(function () {
        document.body.dataset.ready = '1';
    }, function (error) {
        console.error('chart failed: ' + error);
        document.body.dataset.ready = 'failed';
    });
})();
