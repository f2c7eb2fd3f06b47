function learned = selectOnMaps(maps, factors, symbols, opts)
% SELECTONMAPS  Tavrin1 on given maps with the options opts (a struct of
%   every option), each array it writes made by its own call, the maps
%   suppressed in place as the command does; the fields of learnTemplate's
%   result that the command writes: elements (those left NaN when the
%   candidates ran out dropped), templateSketch, imageSketches,
%   stepSketches, imageScore.
numImage = size(maps, 1);
n = opts.numElement;
[sizeX, sizeY] = deal(opts.imageSize(1), opts.imageSize(2));
[orient, x, y, meanScore, gain] = deal(zeros(n, 1), zeros(n, 1), zeros(n, 1), zeros(n, 1), zeros(n, 1));
imageScore = zeros(numImage, 1);
templateSketch = zeros(sizeX, sizeY);
imageSketches = arrayfun(@(k) zeros(sizeX, sizeY), 1:numImage, 'UniformOutput', false);
stepSketches = arrayfun(@(k) zeros(sizeX, sizeY), 1:n, 'UniformOutput', false);
evalc(['Tavrin1(numImage, opts.numOrient, maps, factors, opts.halfSize, sizeX, sizeY, orient, x, y, ' ...
       'meanScore, symbols, templateSketch, imageSketches, opts.locationShiftLimit, opts.orientShiftLimit, ' ...
       'opts.subsampleStep, n, stepSketches, opts.saturation, imageScore, gain, opts.likelihoodMode, ' ...
       'opts.threshold, opts.numBucket, opts.deformedDrawCount)']);
selected = ~isnan(orient);
learned.elements = struct('orient', orient(selected), 'x', x(selected), 'y', y(selected), ...
                          'mean', meanScore(selected), 'gain', gain(selected));
learned.templateSketch = templateSketch;
learned.imageSketches = imageSketches;
learned.stepSketches = stepSketches(selected);
learned.imageScore = imageScore;
end
