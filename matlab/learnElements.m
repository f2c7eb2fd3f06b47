function result = learnElements(responseMaps, inhibitionMaps, symbolMaps, opts)
% LEARNELEMENTS  Runs Tavrin1 on made maps; what it selected and drew.
%   result = learnElements(responseMaps, inhibitionMaps, symbolMaps, opts)
%   makes the arrays that Tavrin1 writes, each a new array of its own (the
%   command writes into them in place), calls it with the maps and the
%   options (a struct as templateOptions returns it) and returns a struct:
%     elements        column vectors orient, x, y, mean, gain of the
%                     elements selected (those left NaN when the candidates
%                     ran out are dropped)
%     templateSketch, imageSketches, stepSketches, imageScore
%   The response maps are suppressed in place, as the command does. With
%   opts.verbose false, the command's printing (and its warning, which
%   lastwarn still returns) is kept off the screen.
numImage = size(responseMaps, 1);
n = opts.numElement;
sizeX = opts.imageSize(1);
sizeY = opts.imageSize(2);
selectedOrient = zeros(n, 1);
selectedX = zeros(n, 1);
selectedY = zeros(n, 1);
selectedMean = zeros(n, 1);
selectedGain = zeros(n, 1);
imageScore = zeros(numImage, 1);
templateSketch = zeros(sizeX, sizeY);
imageSketches = blankMaps(numImage, sizeX, sizeY);
stepSketches = blankMaps(n, sizeX, sizeY);
call = ['Tavrin1(numImage, opts.numOrient, responseMaps, inhibitionMaps, opts.halfSize, ' ...
        'sizeX, sizeY, selectedOrient, selectedX, selectedY, selectedMean, symbolMaps, ' ...
        'templateSketch, imageSketches, opts.locationShiftLimit, opts.orientShiftLimit, ' ...
        'opts.subsampleStep, n, stepSketches, opts.saturation, imageScore, selectedGain, ' ...
        'opts.likelihoodMode, opts.threshold, opts.numBucket, opts.deformedDrawCount);'];
if opts.verbose
  eval(call);
else
  evalc(call);   % mexPrintf's lines go where evalc captures them
end
selected = ~isnan(selectedOrient);
result.elements = struct('orient', selectedOrient(selected), 'x', selectedX(selected), ...
                         'y', selectedY(selected), 'mean', selectedMean(selected), ...
                         'gain', selectedGain(selected));
result.templateSketch = templateSketch;
result.imageSketches = imageSketches;
result.stepSketches = stepSketches(selected);
result.imageScore = imageScore;
end

function maps = blankMaps(count, sizeX, sizeY)
% A cell of zero maps, each made by its own call so that none shares data.
maps = cell(1, count);
for k = 1:count
  maps{k} = zeros(sizeX, sizeY);
end
end
